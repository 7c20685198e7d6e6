// Table: moves, seek, order and filter, and what cursors read of the table.
#include <atomic>

#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace postkeep::xbase {
namespace {

// Process-wide switch, starting true, set and read only through setHideDeleted and hideDeleted
// below; being atomic, one thread may flip it while others read it.
std::atomic<bool> g_hide_deleted{true};

}  // namespace

void setHideDeleted(bool hide) { g_hide_deleted = hide; }
bool hideDeleted() { return g_hide_deleted; }

// Every move first writes any pending change of the current record, so a failing commit stops the
// move before it starts; it then picks up other processes' work, since refreshBag bumps changes
// when the bag's change counter has moved. BOF and found are cleared here for the move itself to
// set again.
void Table::Impl::beginMove() {
  commit();
  refresh();
  refreshBag();
  at_bof = false;
  was_found = false;
}

// load resets the buffer and pending edits but not the cursor flags, so pos, BOF and found are put
// back after it.
void Table::Impl::restore(const Place& p) {
  if (p.eof) {
    goEof();
  } else {
    load(p.recno);
  }
  pos = p.pos;
  at_bof = p.bof;
  was_found = p.found;
}

// --- what cursors read ------------------------------------------------------

void Table::Impl::readRecords(uint32_t first, uint32_t n, uint8_t* out) {
  // Written without first + n, which could overflow: n is checked against the count first, so
  // count - n + 1 cannot wrap. With 10 records and n = 3, first may be 1 to 8, and 9 is refused.
  if (first < 1 || n > committedCount() || first > committedCount() - n + 1)
    throw Error(Error::Code::Usage, alias + ": records " + std::to_string(first) + " to " +
                                        std::to_string(first + n - 1) + " are not in the table");
  readRecordsAt(first, n, out);
}

std::string_view Table::Impl::memoOf(const uint8_t* bytes, uint32_t r, size_t field) {
  return memo->view(memoBlock(bytes, r, layout.fields[field]));
}

// Record 0 never exists, and an exclusive table's count cannot grow behind it; only a shared table
// is refreshed, once, before a record past the count is refused.
bool Table::Impl::recordExists(uint32_t r) {
  if (r >= 1 && r <= committedCount()) return true;
  if (r == 0 || !shared()) return false;
  refresh();  // another process may have appended it since this move began
  return r <= committedCount();
}

std::optional<IndexEntry> Table::Impl::tagFirst(int tag) {
  return readTag([&](CdxBag& b) { return b.first(tag); });
}
std::optional<IndexEntry> Table::Impl::tagLast(int tag) {
  return readTag([&](CdxBag& b) { return b.last(tag); });
}
std::optional<IndexEntry> Table::Impl::tagNext(int tag, const IndexEntry& at) {
  return readTag([&](CdxBag& b) { return b.next(tag, at); });
}
std::optional<IndexEntry> Table::Impl::tagPrev(int tag, const IndexEntry& at) {
  return readTag([&](CdxBag& b) { return b.prev(tag, at); });
}
std::optional<IndexEntry> Table::Impl::tagSeek(int tag, std::string_view key) {
  return readTag([&](CdxBag& b) { return b.seek(tag, key); });
}

size_t Table::Impl::tagWalk(int tag, const std::optional<IndexEntry>& from, bool inclusive, bool forward,
                            size_t max, std::vector<uint32_t>& out, IndexEntry& last) {
  const size_t before = out.size();
  const size_t n = readTag([&](CdxBag& b) { return b.walk(tag, from, inclusive, forward, max, out, last); });
  // Only the numbers this walk appended are checked; one missing record makes the whole walk throw
  // Corrupt.
  for (size_t i = before; i < out.size(); ++i)
    if (!recordExists(out[i])) throw entryError(tag, IndexEntry{{}, out[i]}, "names a record the table does not have");
  return n;
}

Error Table::Impl::entryError(int tag, const IndexEntry& e, const char* what) {
  // Marks the bag damaged, so a writable bag is stamped stale for rebuilding; the caller throws
  // the returned error, and tag must index bag->tags().
  noteBagDamage();
  return Error(Error::Code::Corrupt, bag->path().string() + ": the entry of index tag " +
                                         bag->tags()[static_cast<size_t>(tag)].name + " for record " +
                                         std::to_string(e.recno) + " " + what);
}

// ---------------------------------------------------------------------------

uint32_t Table::recCount() const { return impl_->count(); }
uint32_t Table::recNo() const { return impl_->recno; }
bool Table::eof() const { return impl_->at_eof; }
bool Table::bof() const { return impl_->at_bof; }

void Table::goTop() { impl_->moveTop(); }
void Table::goBottom() { impl_->moveBottom(); }
void Table::goTo(uint32_t recno) { impl_->moveTo(recno); }
void Table::skip(int64_t n) { impl_->moveBy(n); }

bool Table::seek(std::string_view key) {
  Impl& d = *impl_;
  // Checked before beginMove, so this usage error commits nothing.
  if (d.order < 0) throw Error(Error::Code::Usage, d.alias + ": seek needs a controlling tag");
  d.beginMove();
  return d.seekKey(d.bag->expr(d.order).keyFromSeekText(key));
}

bool Table::found() const { return impl_->was_found; }

uint64_t Table::countVisible() {
  Impl& d = *impl_;
  d.commit();
  d.refresh();
  d.refreshBag();
  // forEachVisible moves the cursor; the saved place brings it back, so counting leaves position,
  // BOF and found as they were.
  Impl::Place p = d.place();
  uint64_t n = 0;
  d.forEachVisible([&] { ++n; });
  d.restore(p);
  return n;
}

void Table::setFilter(Filter predicate, std::string description) {
  impl_->setFilter(std::move(predicate), std::move(description));
}
void Table::clearFilter() { impl_->clearFilter(); }

const std::string& Table::filterText() const { return impl_->filter_text; }
bool Table::hasFilter() const { return static_cast<bool>(impl_->filter); }
const Table::Filter& Table::filter() const { return impl_->filter; }

void Table::setOrder(std::string_view tag) {
  Impl& d = *impl_;
  d.commit();
  // An empty name drops the order and its index position but keeps the current record.
  if (tag.empty()) {
    d.order = -1;
    d.order_name.clear();
    d.pos.reset();
    return;
  }
  int t = d.bag ? d.bag->tagIndex(tag) : -1;
  if (t < 0) throw Error(Error::Code::Usage, d.alias + ": no index tag " + std::string(tag));
  d.order = t;
  // Kept upper-cased: order() returns this form, and a rebuild looks the tag up again by it.
  d.order_name = upperAscii(tag);
  d.placeInOrder();
}

const std::string& Table::order() const { return impl_->order_name; }

}  // namespace postkeep::xbase
