// The moves of xBase navigation over the visible records of a table, in
// record order or in the order of one index tag: top, bottom, skip and seek
// with the end-of-file and beginning-of-file rules. Table and Cursor both
// move with it, so the two agree on every move.
//
// Navigation<Reader> keeps the position; the reader (CRTP) supplies the
// records and the tag:
//   void beginMove()                      before every move (commit, refresh...);
//                                         clears at_bof and was_found
//   uint32_t count()                      records that can be loaded
//   void load(uint32_t r)                 loads record r, or the blank end-of-file
//                                         record for r outside 1..count(); sets
//                                         recno (count()+1 at the end) and at_eof
//   const uint8_t* loadedBytes() const    the loaded record (deletion flag first)
//   const RecordView& loadedView()        the loaded record, for the filter
//   std::string orderKey()                the controlling tag's key of the loaded record
//   bagFirst(), bagLast(), bagNext(e), bagPrev(e), bagSeek(key)
//                                         std::optional<IndexEntry> of the controlling tag
//   bool recordExists(uint32_t r)         whether an index entry may name record r
//   bool keysTrusted()                    whether a loaded record must have the entry's key
//   [[noreturn]] badEntry(e, what)        reports an index entry that does not match the table
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "xbase/cdx_bag.h"
#include "xbase/dbf_format.h"
#include "xbase/table.h"

namespace postkeep::xbase::detail {

template <class Reader>
class Navigation {
 public:
  uint32_t recno = 1;
  bool at_eof = true;
  bool at_bof = false;
  bool was_found = false;
  int order = -1;                 // the controlling tag; -1 for record order
  std::optional<IndexEntry> pos;  // the place of the loaded record in that tag
  RecordFilter filter;            // empty: every record passes
  std::string filter_text;

  void setFilter(RecordFilter predicate, std::string description) {
    filter = std::move(predicate);
    filter_text = std::move(description);
  }
  void clearFilter() {
    filter = nullptr;
    filter_text.clear();
  }

  // The moves of a table or cursor, each after the reader's beginMove().
  void moveTop() {
    reader().beginMove();
    goTopOrEof();
  }
  void moveBottom() {
    reader().beginMove();
    goBottomOrEof();
  }
  void moveTo(uint32_t r) {  // physical record, regardless of order and filter
    reader().beginMove();
    reader().load(r);
    placeInOrder();
  }
  void moveBy(int64_t n) {
    reader().beginMove();
    skipBy(n);
  }

  void goEof() {
    reader().load(0);
    pos.reset();
  }

  bool visible() {
    if (at_eof) return false;
    if (hideDeleted() && reader().loadedBytes()[0] == static_cast<uint8_t>(dbf::kDeleted)) return false;
    return !filter || filter(reader().loadedView());
  }

  // The place of the loaded record in the controlling tag.
  void placeInOrder() {
    if (order >= 0 && !at_eof)
      pos = IndexEntry{reader().orderKey(), recno};
    else
      pos.reset();
  }

  // Loads the entry's record; true when it is visible.
  bool loadEntry(const IndexEntry& e) {
    if (!reader().recordExists(e.recno)) reader().badEntry(e, "names a record the table does not have");
    reader().load(e.recno);
    pos = e;
    if (reader().keysTrusted() && reader().orderKey() != e.key) reader().badEntry(e, "does not hold the record's key");
    return visible();
  }

  void goTopOrEof() {
    if (!top()) {
      goEof();
      at_bof = true;
    }
  }
  void goBottomOrEof() {
    if (!bottom()) {
      goEof();
      at_bof = true;
    }
  }

  // n visible records on (back for n < 0); 0 reads the record again. Past
  // the end: end of file; before the beginning: the first visible record
  // with the beginning-of-file flag.
  void skipBy(int64_t n) {
    if (n == 0) {
      if (at_eof) {
        goEof();
        return;
      }
      auto keep = pos;
      reader().load(recno);
      pos = keep;
      return;
    }
    for (; n > 0; --n) {
      if (!stepForward()) {
        goEof();
        return;
      }
    }
    for (; n < 0; ++n) {
      if (!stepBackward()) {
        if (!top()) goEof();
        at_bof = true;
        return;
      }
    }
  }

  // The first visible record whose controlling key begins with `key` (in
  // the tag's key form); else end of file.
  bool seekKey(std::string_view key) {
    for (auto e = reader().bagSeek(key); e && e->key.compare(0, key.size(), key) == 0; e = reader().bagNext(*e)) {
      if (loadEntry(*e)) {
        was_found = true;
        return true;
      }
    }
    goEof();
    return false;
  }

  bool top() { return order >= 0 ? forwardFrom(reader().bagFirst()) : forwardFromRecord(1); }
  bool bottom() { return order >= 0 ? backwardFrom(reader().bagLast()) : backwardFromRecord(reader().count()); }

  bool stepForward() {
    if (at_eof) return false;
    if (order >= 0) {
      if (!pos) placeInOrder();
      return forwardFrom(reader().bagNext(*pos));
    }
    return forwardFromRecord(recno + 1);
  }

 private:
  Reader& reader() { return static_cast<Reader&>(*this); }

  // From an entry (inclusive) on until a visible record; false at the end.
  bool forwardFrom(std::optional<IndexEntry> e) {
    for (; e; e = reader().bagNext(*e))
      if (loadEntry(*e)) return true;
    return false;
  }
  bool backwardFrom(std::optional<IndexEntry> e) {
    for (; e; e = reader().bagPrev(*e))
      if (loadEntry(*e)) return true;
    return false;
  }
  bool forwardFromRecord(uint32_t r) {
    for (; r >= 1 && r <= reader().count(); ++r) {
      reader().load(r);
      if (visible()) return true;
    }
    return false;
  }
  bool backwardFromRecord(uint32_t r) {
    for (; r >= 1 && r <= reader().count(); --r) {
      reader().load(r);
      if (visible()) return true;
    }
    return false;
  }

  bool stepBackward() {
    if (at_eof) return bottom();
    if (order >= 0) {
      if (!pos) placeInOrder();
      return backwardFrom(reader().bagPrev(*pos));
    }
    return backwardFromRecord(recno - 1);
  }
};

}  // namespace postkeep::xbase::detail
