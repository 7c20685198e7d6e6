/*
 * Implements Cursor by having Impl supply the record reads and tag lookups that the Navigation
 * template calls back into, while the public moves forward to it. Every move first passes through
 * prepare(), which pulls in the table's news and, when the bag was replaced, finds the controlling
 * tag again by name. Every read passes through refreshLoaded(), which reads the buffered record
 * again once the table's generation has moved on. The table is reached only through the shared
 * link, so a closed table makes table() throw. Key walks keep their own Walk state, apart from the
 * current position.
 */
#include "xbase/cursor.h"

#include <algorithm>
#include <optional>

#include "xbase/error.h"
#include "xbase/navigation.h"
#include "xbase/read_ahead.h"
#include "xbase/table_access.h"
#include "xbase/text.h"

namespace postkeep::xbase {

struct Cursor::Impl : detail::Navigation<Cursor::Impl> {
  // loadedView() hands this object to Navigation as the RecordView, so a move of the Cursor must
  // point it at the new owner.
  Cursor* self = nullptr;
  // Shared with the table; its table pointer turning null is how the cursor sees that the table
  // closed.
  std::shared_ptr<detail::TableLink> link;
  // Kept here so that a cursor whose table closed still answers fields().
  std::string alias;
  RecordLayout layout;
  std::vector<FieldDef> fields;

  std::vector<uint8_t> rec;  // the current record as committed; blanks at end of file
  uint64_t loaded_at = 0;    // the table's generation when rec was read
  detail::ReadAhead ahead;
  // The generation at which `ahead` was last used; load() drops the buffered rows once the
  // generation differs, so no stale rows are handed out.
  uint64_t ahead_at = 0;

  // The upper-cased tag name, empty in record order; it is used to look the tag up again after the
  // bag epoch changes.
  std::string order_name;
  uint64_t order_epoch = 0;  // the table's bag epoch `order` was found in

  struct Walk {
    // Starts true, so nextKeys() returns 0 until startKeyWalk() has run.
    bool done = true;
    bool forward = true;
    std::optional<IndexEntry> from;  // in a tag: the walk's place
    bool inclusive = false;
    uint32_t next = 0;  // in record order: the next record number
  } walk;

  detail::TableAccess& table() const {
    if (!link->table) throw Error(Error::Code::Usage, alias + ": the table is closed");
    return *link->table;
  }

  // Before a move: the table's news, the controlling tag of the current bag.
  detail::TableAccess& prepare() {
    detail::TableAccess& t = table();
    t.refreshForReader();
    // The refresh above must come first, because it is what can advance bagEpoch(). A new bag may
    // number its tags differently, so `order` is looked up again by name; in record order only the
    // epoch is taken over.
    if (order_epoch != t.bagEpoch()) {
      if (!order_name.empty()) {
        order = t.tagIndex(order_name);
        if (order < 0) throw Error(Error::Code::Usage, alias + ": no index tag " + order_name);
      }
      order_epoch = t.bagEpoch();
    }
    return t;
  }
  void beginMove() {
    prepare();
    at_bof = false;
    was_found = false;
  }

  // The current record read again when the table changed since.
  void refreshLoaded() {
    detail::TableAccess& t = table();
    if (at_eof || loaded_at == t.generation()) return;
    auto keep = pos;
    load(recno);
    // At end of file the buffer holds blanks and is left alone. A record now beyond the committed
    // count loads as end of file and loses its tag position; any other record keeps its position.
    pos = at_eof ? std::nullopt : keep;
  }

  // What Navigation reads.
  uint32_t count() { return table().committedCount(); }
  void load(uint32_t r) {
    detail::TableAccess& t = table();
    const uint32_t n = t.committedCount();
    // Out-of-range numbers, 0 included, give the blank record and recno = count + 1, e.g. 11 with
    // 10 committed records; loaded_at is stamped in both cases.
    if (r >= 1 && r <= n) {
      if (ahead_at != t.generation()) {
        ahead.forget();
        ahead_at = t.generation();
      }
      ahead.read(r, rec.data(), layout.record_length, n,
                 [&](uint32_t first, uint32_t k, uint8_t* dst) { t.readRecords(first, k, dst); });
      recno = r;
      at_eof = false;
    } else {
      rec = layout.blank();
      recno = n + 1;
      at_eof = true;
    }
    loaded_at = t.generation();
  }
  const uint8_t* loadedBytes() const { return rec.data(); }
  const RecordView& loadedView() const { return *self; }
  std::string orderKey() { return table().tagExpr(order).eval(rec.data()); }
  std::optional<IndexEntry> bagFirst() { return table().tagFirst(order); }
  std::optional<IndexEntry> bagLast() { return table().tagLast(order); }
  std::optional<IndexEntry> bagNext(const IndexEntry& at) { return table().tagNext(order, at); }
  std::optional<IndexEntry> bagPrev(const IndexEntry& at) { return table().tagPrev(order, at); }
  std::optional<IndexEntry> bagSeek(std::string_view key) { return table().tagSeek(order, key); }
  bool recordExists(uint32_t r) { return table().recordExists(r); }
  bool keysTrusted() { return table().keysTrusted(); }
  [[noreturn]] void badEntry(const IndexEntry& e, const char* what) { throw table().entryError(order, e, what); }

  size_t recordOrderKeys(detail::TableAccess& t, std::vector<uint32_t>& out, size_t max) {
    const uint32_t n = t.committedCount();
    size_t added = 0;
    if (walk.forward) {
      // For example, with next 9, 10 committed records and max 5, this hands out 9 and 10, returns
      // 2 and leaves next at 11, so nextKeys() ends the walk.
      for (; added < max && walk.next >= 1 && walk.next <= n; ++added) out.push_back(walk.next++);
    } else {
      // Clamping first skips numbers no longer committed, e.g. next 12 with 10 committed records
      // continues at 10.
      walk.next = std::min(walk.next, n);
      for (; added < max && walk.next >= 1; ++added) out.push_back(walk.next--);
    }
    return added;
  }
};

// d.table() throws Usage for a closed table; order_epoch is set to the current bag, so beginMove()
// has nothing to look up again.
Cursor::Cursor(Table& table) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.self = this;
  d.link = table.readerLink();
  d.alias = table.alias();
  d.fields = table.fields();
  d.layout = RecordLayout::fromFields(d.fields);
  d.rec = d.layout.blank();
  d.order_epoch = d.table().bagEpoch();
  d.beginMove();
  d.goTopOrEof();
}

Cursor::~Cursor() = default;

Cursor::Cursor(Cursor&& other) noexcept : impl_(std::move(other.impl_)) {
  // Keeps loadedView() pointing at this object; a moved-from cursor has no Impl.
  if (impl_) impl_->self = this;
}

Cursor& Cursor::operator=(Cursor&& other) noexcept {
  impl_ = std::move(other.impl_);
  if (impl_) impl_->self = this;
  return *this;
}

bool Cursor::tableOpen() const { return impl_->link->table != nullptr; }

uint32_t Cursor::recNo() const { return tableOpen() ? impl_->recno : 0; }

bool Cursor::deleted() const {
  // recordBytes() first reads a changed record again; at end of file the blank buffer never counts
  // as deleted.
  const uint8_t* bytes = recordBytes();
  return !impl_->at_eof && bytes[0] == static_cast<uint8_t>(dbf::kDeleted);
}

const std::vector<FieldDef>& Cursor::fields() const { return impl_->fields; }

uint32_t Cursor::recCount() const { return impl_->table().committedCount(); }
bool Cursor::eof() const { return !tableOpen() || impl_->at_eof; }
bool Cursor::bof() const { return !tableOpen() || impl_->at_bof; }
bool Cursor::found() const { return tableOpen() && impl_->was_found; }

void Cursor::goTop() { impl_->moveTop(); }
void Cursor::goBottom() { impl_->moveBottom(); }
void Cursor::goTo(uint32_t recno) { impl_->moveTo(recno); }
void Cursor::skip(int64_t n) { impl_->moveBy(n); }

bool Cursor::seek(std::string_view key) {
  Impl& d = *impl_;
  // beginMove() runs before the tag test, so a tag found again in a replaced bag is the one
  // tested; the seek text becomes a key through the tag's expression.
  d.beginMove();
  if (d.order < 0) throw Error(Error::Code::Usage, d.alias + ": seek needs a controlling tag");
  return d.seekKey(d.table().tagExpr(d.order).keyFromSeekText(key));
}

void Cursor::setOrder(std::string_view tag) {
  Impl& d = *impl_;
  detail::TableAccess& t = d.table();
  // Any key walk ends here. A named tag stores the upper-cased name and the current epoch, reads
  // the current record again and places it in the new order, so the same record stays current.
  d.walk.done = true;
  if (tag.empty()) {
    d.order = -1;
    d.order_name.clear();
    d.pos.reset();
    return;
  }
  int i = t.tagIndex(tag);
  if (i < 0) throw Error(Error::Code::Usage, d.alias + ": no index tag " + std::string(tag));
  d.order = i;
  d.order_name = upperAscii(tag);
  d.order_epoch = t.bagEpoch();
  d.refreshLoaded();
  d.placeInOrder();
}

const std::string& Cursor::order() const { return impl_->order_name; }

void Cursor::setFilter(RecordFilter predicate, std::string description) {
  impl_->setFilter(std::move(predicate), std::move(description));
}
void Cursor::clearFilter() { impl_->clearFilter(); }

const std::string& Cursor::filterText() const { return impl_->filter_text; }
bool Cursor::hasFilter() const { return static_cast<bool>(impl_->filter); }

void Cursor::copyTableOrderAndFilter() {
  Table& table = impl_->table().table();
  setOrder(table.order());
  setFilter(table.filter(), table.filterText());
}

void Cursor::startKeyWalk(KeyWalk start) {
  Impl& d = *impl_;
  detail::TableAccess& t = d.prepare();
  Impl::Walk w;
  w.done = false;
  w.forward = start == KeyWalk::FromTop || start == KeyWalk::ForwardFromHere;
  bool here = start == KeyWalk::ForwardFromHere || start == KeyWalk::BackwardFromHere;
  // From here at end of file, a forward walk is done at once and a backward one starts from the
  // last key.
  if (here && d.at_eof) {
    if (w.forward) w.done = true;
    here = false;  // backwards from the end of file: from the last key
  }
  if (d.order < 0) {
    // Record order counts numbers: from the current record, from 1, or down from the committed
    // count.
    w.next = here ? d.recno : w.forward ? 1 : t.committedCount();
  } else if (here) {
    // A tag walk from here starts at the current position, placed in the order first if it has
    // none, and includes that key; from the top or bottom, `from` stays empty.
    if (!d.pos) d.placeInOrder();
    w.from = d.pos;
    w.inclusive = true;
  }
  d.walk = w;
}

size_t Cursor::nextKeys(std::vector<uint32_t>& out, size_t max) {
  Impl& d = *impl_;
  if (d.walk.done || max == 0) return 0;
  detail::TableAccess& t = d.prepare();
  size_t got = 0;
  if (d.order < 0) {
    got = d.recordOrderKeys(t, out, max);
  } else {
    IndexEntry last;
    // After each slice the walk resumes just after the last entry handed out (inclusive false), so
    // keys added or removed before it between calls are not listed.
    got = t.tagWalk(d.order, d.walk.from, d.walk.inclusive, d.walk.forward, max, out, last);
    if (got > 0) {
      d.walk.from = std::move(last);
      d.walk.inclusive = false;
    }
  }
  // A short slice, e.g. 37 when 100 were asked for, means the end was reached; later calls return
  // 0.
  if (got < max) d.walk.done = true;
  return got;
}

const RecordLayout& Cursor::recordLayout() const { return impl_->layout; }

const uint8_t* Cursor::recordBytes() const {
  impl_->refreshLoaded();
  return impl_->rec.data();
}

std::string_view Cursor::memoText(size_t field) const {
  Impl& d = *impl_;
  detail::TableAccess& t = d.table();
  d.refreshLoaded();
  return t.memoOf(d.rec.data(), d.recno, field);
}

const std::string& Cursor::viewName() const { return impl_->alias; }

}  // namespace postkeep::xbase
