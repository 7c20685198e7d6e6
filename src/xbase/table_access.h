// What a reader other than the table itself (a Cursor) may use of an open
// table: its committed records, its memo file and its index bag, always
// through the table's own objects so that it sees every change committed
// through the table, index keys not yet flushed included. Nothing here
// moves, commits or locks the table's current record.
//
// A reader reaches the table through a TableLink; the table clears the link
// when it closes, so a reader that outlives it finds nullptr instead of a
// dangling table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_bag.h"
#include "xbase/error.h"
#include "xbase/field.h"

namespace postkeep::xbase {
class Table;
}

namespace postkeep::xbase::detail {

class TableAccess {
 public:
  virtual Table& table() = 0;
  virtual const std::string& aliasName() const = 0;
  virtual const RecordLayout& fieldLayout() const = 0;

  // Grows with every change a reader must notice: a committed record, a key,
  // another process's change, a rebuilt or replaced bag.
  virtual uint64_t generation() const = 0;
  // Shared mode: takes the record count and the bag changes of other
  // processes. Call before a move.
  virtual void refreshForReader() = 0;

  // Records written to the file (an append not yet committed excluded).
  virtual uint32_t committedCount() const = 0;
  // Copies records first .. first+n-1 (all committed) into out.
  virtual void readRecords(uint32_t first, uint32_t n, uint8_t* out) = 0;
  // The text of memo field `field` (its index in the layout) of the record
  // `bytes` (number r, for messages); valid until the next memo read of the
  // table.
  virtual std::string_view memoOf(const uint8_t* bytes, uint32_t r, size_t field) = 0;

  // Whether an index entry may name record r (committed, shared mode
  // refreshed when it looks too new).
  virtual bool recordExists(uint32_t r) = 0;
  // Whether a record loaded from an index entry must carry the entry's key
  // (exclusive mode, bag matching the table).
  virtual bool keysTrusted() const = 0;

  // The bag: changes identity when a bag is attached, rebuilt or closed.
  virtual uint64_t bagEpoch() const = 0;
  virtual int tagIndex(std::string_view name) const = 0;  // -1 when none or no bag
  virtual const KeyExpr& tagExpr(int tag) const = 0;
  // Ordered access to one tag (CdxBag's), under the index lock in shared
  // mode; damage found on the way marks the bag for rebuilding.
  virtual std::optional<IndexEntry> tagFirst(int tag) = 0;
  virtual std::optional<IndexEntry> tagLast(int tag) = 0;
  virtual std::optional<IndexEntry> tagNext(int tag, const IndexEntry& at) = 0;
  virtual std::optional<IndexEntry> tagPrev(int tag, const IndexEntry& at) = 0;
  virtual std::optional<IndexEntry> tagSeek(int tag, std::string_view key) = 0;
  // CdxBag::walk, with every record number checked against the table.
  virtual size_t tagWalk(int tag, const std::optional<IndexEntry>& from, bool inclusive, bool forward, size_t max,
                         std::vector<uint32_t>& out, IndexEntry& last) = 0;
  // The Error(Corrupt) for an entry that does not match the table; marks
  // the bag for rebuilding.
  virtual Error entryError(int tag, const IndexEntry& e, const char* what) = 0;

 protected:
  ~TableAccess() = default;
};

struct TableLink {
  TableAccess* table = nullptr;  // nullptr once the table is closed
};

}  // namespace postkeep::xbase::detail
