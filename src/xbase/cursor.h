// An independent, read-only position in an open table: its own current
// record, its own controlling order and its own filter. A grid reads the
// rows it shows through a cursor while the table's own current record is
// being written by a download; the cursor never moves, commits, locks or
// changes the table's current record or its pending changes.
//
// What a cursor sees: every change committed through the table (appended
// records, changed fields and memos, index keys the table has not flushed
// yet), read through the table's own files, memo and index objects, and in
// shared mode what other processes committed. A pending change of the
// table's current record is not seen until the table commits it. When the
// table changes between two calls, the next move goes on from where the
// cursor stood: its place is a key and a record number, so records appended
// or removed around it, a key of its own record changed or the whole index
// rebuilt make no difference; the current record reads its committed
// contents again.
//
// Navigation follows exactly the rules of Table's (same records, same end of
// file and beginning of file, same seek), including the program-wide
// hide-deleted switch, which is read at every move.
//
// After the table is closed (or destroyed) the cursor is dead but safe:
// eof() and bof() are true, recNo() is 0, found() is false, and every other
// call that moves or reads throws Error(Usage). Its order and filter can
// still be asked for.
//
// A cursor, like its table, belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/record_view.h"
#include "xbase/table.h"

namespace postkeep::xbase {

class Cursor final : public RecordView {
 public:
  // A cursor over an open table, in record order, without a filter, on the
  // first visible record (as a freshly opened table is). Error(Usage) for a
  // closed table. A moved-from cursor may only be destroyed or assigned to.
  explicit Cursor(Table& table);
  ~Cursor() override;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;

  // Whether the table is still open.
  bool tableOpen() const;

  // --- RecordView: the cursor's current record ------------------------------
  uint32_t recNo() const override;  // the table's committed count + 1 at end of file
  bool deleted() const override;
  const std::vector<FieldDef>& fields() const override;

  // --- navigation (as Table's) ----------------------------------------------
  uint32_t recCount() const;  // records committed to the table
  bool eof() const;
  bool bof() const;
  void goTop();
  void goBottom();
  void goTo(uint32_t recno);  // physical record, regardless of order and filter
  void skip(int64_t n = 1);   // n visible records in the cursor's order
  // Exact seek of a whole key (or of a leading part of it) in the cursor's
  // controlling tag; positions on the first visible match and returns true,
  // else goes to end of file and returns false. Error(Usage) without a tag.
  bool seek(std::string_view key);
  bool found() const;

  // --- order and filter (the cursor's own) ------------------------------------
  // Makes the named tag of the table's bag controlling; "" gives record
  // order. The current record stays current. Error(Usage) for an unknown
  // tag. When the table's bag is replaced, the cursor finds its tag again by
  // name at the next move (Error(Usage) when it is gone).
  void setOrder(std::string_view tag);
  const std::string& order() const;
  void setFilter(RecordFilter predicate, std::string description);
  void clearFilter();
  const std::string& filterText() const;  // "" when no filter
  bool hasFilter() const;
  // Takes over the table's current controlling order and its filter (with
  // its description); the current record stays current.
  void copyTableOrderAndFilter();

  // --- key walk ------------------------------------------------------------
  // The record numbers of the controlling order, read from the index alone
  // (in record order: 1 .. recCount()), handed out in slices, for a grid
  // that places rows without reading them. No record is read: rows marked
  // deleted and rows the filter would hide are listed too; telling them
  // apart is the caller's business (read the row through a cursor when it
  // is shown). The index's structure and record numbers are checked on the
  // way (Error(Corrupt)), the keys against the records are not.
  //
  // A walk is independent of the cursor's moves and resumable: each call
  // goes on after the last number the previous call handed out, also when
  // the table changed in between (keys added or removed before that point
  // are not listed; after it, they are). setOrder() ends a walk.
  enum class KeyWalk {
    FromTop,           // first key onwards
    FromBottom,        // last key backwards
    ForwardFromHere,   // the current record's key (included) onwards; nothing at end of file
    BackwardFromHere,  // the current record's key (included) backwards; from the last key at end of file
  };
  void startKeyWalk(KeyWalk start);
  // Appends up to `max` record numbers to `out`; returns how many. Fewer
  // than `max` only when the walk reached the end; 0 after that.
  size_t nextKeys(std::vector<uint32_t>& out, size_t max);

 protected:
  const RecordLayout& recordLayout() const override;
  const uint8_t* recordBytes() const override;
  std::string_view memoText(size_t field) const override;
  const std::string& viewName() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace postkeep::xbase
