// A FoxPro compound index bag (.CDX): a structural "tag of tags" directory
// and one compact B+tree per tag, in 512-byte pages. See cdx_format.h for the
// byte layout. The Table keeps every tag current through insert/remove.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"
#include "xbase/key_expr.h"
#include "xbase/table.h"

namespace postkeep::xbase {

struct IndexEntry {
  std::string key;  // key_length bytes (character keys blank padded)
  uint32_t recno = 0;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// Feeds records to a tag build: calls visit(recno, record bytes) for every
// record of the table in physical order (deleted ones included).
using RecordScan = std::function<void(const std::function<void(uint32_t, const uint8_t*)>& visit)>;

class CdxBag {
 public:
  // Creates a new, empty structural bag (tag directory only). Overwrites.
  static std::unique_ptr<CdxBag> create(const std::filesystem::path& path, const RecordLayout& layout);
  // How much of a bag open() reads and checks.
  enum class Check {
    Full,   // every tree and the free list: pages inside the file, used once, links matching
    Edges,  // the directory, the tag headers, and each tag's root and first and last leaf
  };
  // Opens an existing bag; compiles every tag's expression against the layout.
  // Throws Error(Corrupt) for a damaged file, Error(Usage) for an expression
  // the evaluator cannot handle, Error(NotFound), Error(Io). With
  // Check::Edges, damage elsewhere shows as Error(Corrupt) when the page is
  // read.
  static std::unique_ptr<CdxBag> open(const std::filesystem::path& path, const RecordLayout& layout,
                                      bool read_only = false, Check check = Check::Full);
  // The tag definitions of a bag whose trees may be damaged: reads only the
  // directory and the tag headers. Throws Error(Corrupt) when even those are
  // unreadable.
  static std::vector<TagInfo> readTagDefinitions(const std::filesystem::path& path, const RecordLayout& layout);
  ~CdxBag();

  const std::filesystem::path& path() const;
  std::vector<TagInfo> tags() const;
  int tagIndex(std::string_view name) const;  // -1 when none (case-insensitive)
  const KeyExpr& expr(int tag) const;

  // Builds a bag with these tags (in this order) from the records: in a
  // temporary file in the same folder, written out and synced, which then
  // takes the place of `path` in one rename. A bag at `path` is replaced
  // whole, or left as it was when the build fails or the process dies on
  // the way. The bag gets the stamp (record_count, dirty).
  static void build(const std::filesystem::path& path, const RecordLayout& layout, const std::vector<TagInfo>& tags,
                    const RecordScan& scan, uint32_t record_count, bool dirty);
  // The temporary file of build() for a bag at `path`.
  static std::filesystem::path buildPath(const std::filesystem::path& path);

  // Adds a tag and fills it from the records. Throws Error(Usage) when a tag
  // of that name exists.
  void addTag(std::string_view name, std::string_view expression, bool unique, const RecordScan& scan);
  // Adds several tags, filled in one pass over the records.
  void addTags(const std::vector<TagInfo>& tags, const RecordScan& scan);

  // Key maintenance for one record. A unique tag ignores an insert whose key
  // is present already (the first record of each key is kept).
  void insert(int tag, std::string_view key, uint32_t recno);
  void remove(int tag, std::string_view key, uint32_t recno);

  // Ordered access. Equal keys are ordered by record number.
  std::optional<IndexEntry> first(int tag);
  std::optional<IndexEntry> last(int tag);
  // The first entry whose key is >= key (key may be shorter than the key
  // length: it is compared as a leading part).
  std::optional<IndexEntry> seek(int tag, std::string_view key);
  std::optional<IndexEntry> next(int tag, const IndexEntry& at);
  std::optional<IndexEntry> prev(int tag, const IndexEntry& at);
  // Every entry of the tag in key order (for checks and tests).
  void scan(int tag, const std::function<void(const IndexEntry&)>& visit);
  // Appends to `out` the record numbers of up to `max` entries in key order
  // (forward) or against it, starting at the entry `from` (inclusive) or
  // after it, or at the first (last) entry when `from` is empty; `last` gets
  // the last entry handed out, where the next call goes on. Returns how
  // many were appended: fewer than `max` only at the end of the tag. Reads
  // leaf pages without keeping them, so a walk of a whole tag leaves the
  // page cache as it was.
  size_t walk(int tag, const std::optional<IndexEntry>& from, bool inclusive, bool forward, size_t max,
              std::vector<uint32_t>& out, IndexEntry& last);

  // Consistency stamp kept in reserved bytes of the directory header: the
  // record count of the table when the bag was last known to match it, and a
  // flag set while a writer has the bag open. A bag whose stamp does not match
  // its table is rebuilt by the table at open.
  struct Stamp {
    uint32_t record_count = 0;
    bool dirty = false;
    bool present = false;  // false for bags written by other tools
  };
  Stamp stamp() const;
  // The stamp of the bag at `path`, read from its first page alone (nothing
  // else of the bag is looked at). Error(Corrupt) when that page is short.
  static Stamp readStamp(const std::filesystem::path& path);
  void setStamp(uint32_t record_count, bool dirty);
  // Sets the "being written" flag and writes it at once (nothing else), so
  // that the next open rebuilds a bag found damaged.
  void markStale();

  // The walk of Check::Full on an open bag: throws Error(Corrupt) for a
  // structural fault.
  void checkAll();

  // A counter increased by every change; shared-mode readers drop their page
  // cache when it moved.
  uint32_t changeCounter();

  void flush();  // writes dirty pages
  void close();
  // Closes the file without writing what is not written yet: for a bag
  // marked stale after damage was found, which the next open rebuilds.
  void discard();

 private:
  CdxBag();
  // Opens the file and reads the directory and tag headers; with full_check
  // also walks every tree and the free list.
  static std::unique_ptr<CdxBag> openFile(const std::filesystem::path& path, const RecordLayout& layout,
                                          bool read_only, bool full_check);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace postkeep::xbase
