// The inside of a Table, shared by the files that implement it along its
// concerns:
//   table_files.cc       file names, create, open, close, the header
//   table_record.cc      the current record's buffer, commit, append, locks
//   table_navigation.cc  moves, seek, order and filter; what cursors read
//   table_index.cc       the index bag: attaching, rebuilding, key upkeep
//   table_check.cc       comparing the bag with the records
//   table_copy.cc        appending the records of another table
// Byte offsets stay in the format files (dbf_format, fpt_format, cdx_format).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_bag.h"
#include "xbase/dbf_format.h"
#include "xbase/fpt_format.h"
#include "xbase/navigation.h"
#include "xbase/os_file.h"
#include "xbase/read_ahead.h"
#include "xbase/table.h"
#include "xbase/table_access.h"

namespace postkeep::xbase {

// The companion file of a table (memo file, structural bag): same folder and
// base name, the extension in the case of the table's own extension. An
// existing file in the other case is taken when the preferred one is missing.
std::filesystem::path companion(const std::filesystem::path& dbf, std::string_view upper_ext);

struct Table::Impl final : detail::Navigation<Table::Impl>, detail::TableAccess {
  Table* self = nullptr;
  std::filesystem::path path;
  std::string alias;
  OpenMode mode = OpenMode::Exclusive;
  File file;
  dbf::Header header;  // record_count includes an appended record not yet written
  RecordLayout layout;
  std::unique_ptr<MemoFile> memo;
  std::unique_ptr<CdxBag> bag;
  int tag_count = 0;
  std::string order_name;

  // The current record (its number and place: see Navigation).
  std::vector<uint8_t> rec;    // as assigned
  std::vector<uint8_t> saved;  // as on disk (the old keys come from it)
  bool changed = false;
  bool pending_append = false;  // appended, not yet on disk
  bool holds_append_lock = false;  // shared mode: from appendBlank to the commit
  bool keys_pending = false;    // appended, keys not yet in the bag
  std::vector<std::optional<std::string>> memo_pending;

  std::set<uint32_t> locks;
  bool wrote = false;  // this object changed the table
  bool rebuild_stale = true;
  bool check_whole_index = false;
  bool read_only = false;
  bool bag_stale = false;
  std::string bag_problem;    // why the structural bag is not attached (read-only opens)
  std::string count_problem;  // the count says fewer records than the file holds (read-only opens)
  bool bag_damaged = false;  // a read found damage: the bag stays marked for rebuilding

  detail::ReadAhead ahead;  // for walks in record order

  // Readers other than this table (cursors): their link, and the counters
  // that tell them to read again.
  std::shared_ptr<detail::TableLink> link = std::make_shared<detail::TableLink>();
  uint64_t changes = 0;    // committed records and keys, other processes' changes
  uint64_t bag_epoch = 0;  // bag attached, rebuilt or closed
  uint32_t bag_counter = 0;

  bool shared() const { return mode == OpenMode::Shared; }
  uint32_t count() const { return header.record_count; }
  uint64_t offsetOf(uint32_t r) const {
    return uint64_t{header.header_length} + uint64_t{r - 1} * header.record_length;
  }
  uint32_t memoBlock(const uint8_t* bytes, uint32_t r, const FieldSlot& s) const;
  uint32_t memoBlock(const std::vector<uint8_t>& bytes, const FieldSlot& s) const {
    return memoBlock(bytes.data(), recno, s);
  }
  size_t indexOf(const FieldSlot& s) const { return static_cast<size_t>(&s - layout.fields.data()); }

  // --- records on disk (table_files.cc) -------------------------------------

  // Shared mode: other processes append; take their count and forget cached
  // record bytes.
  void refresh();
  void readRecord(uint32_t r, uint8_t* out) {
    ahead.read(r, out, header.record_length, count(),
               [&](uint32_t first, uint32_t n, uint8_t* dst) { readRecordsAt(first, n, dst); });
  }
  void readRecordsAt(uint32_t first, uint32_t n, uint8_t* out) const {
    file.readExact(offsetOf(first), out, size_t{n} * header.record_length, "record");
  }
  void noteWritten(uint32_t r, const uint8_t* bytes) { ahead.note(r, bytes, header.record_length); }
  void writeDateAndCount(uint32_t disk_count);
  // A new last record: its bytes and the end marker first, the count after,
  // so that a process killed in between leaves the old count.
  void writeNewRecord(uint32_t r, const uint8_t* bytes);

  // --- the current record (table_record.cc) ---------------------------------

  void blank(std::vector<uint8_t>& b) const { b = layout.blank(); }
  void clearPending();
  void load(uint32_t r);
  void requireWritable() const;
  // First change of this object: the bag's stamp says "being written" until
  // close, so a process killed meanwhile leaves a bag that the next open
  // rebuilds.
  void markWritten();
  // The table changes while its structural bag is not attached: mark the bag
  // so that the next open rebuilds it.
  void markStructuralBagStale();
  void commit();
  void writeCurrent();
  void releaseAppendLock();

  // The index lock of a shared table, held for the scope.
  class IndexLock {
   public:
    IndexLock(Impl& t, LockKind kind) : t_(t), active_(t.shared()) {
      if (active_) t_.file.lock(dbf::kIndexLock, 1, kind);
    }
    ~IndexLock() {
      if (active_) {
        try {
          t_.file.unlock(dbf::kIndexLock, 1);
        } catch (const Error&) {
        }
      }
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

   private:
    Impl& t_;
    bool active_;
  };

  // --- index bag (table_index.cc) -------------------------------------------

  RecordScan scanner();
  bool soleOpener() const {
    return mode == OpenMode::Exclusive || !file.lockedByOther(dbf::kOpenLock, 1, LockKind::Exclusive);
  }
  std::unique_ptr<CdxBag> openBag(const std::filesystem::path& cdx);
  // Whether a bag with this stamp does not match the table: another count,
  // or a writer that never closed it (while nobody else has the table open).
  bool staleOnDisk(const CdxBag::Stamp& st) const {
    return st.present && (st.dirty || st.record_count != count()) && soleOpener();
  }
  // Attaches an opened bag; one whose stamp does not match the table is
  // rebuilt (when allowed) or marked stale.
  void attachBag(std::unique_ptr<CdxBag> b);
  // Builds the bag at `cdx` (default: the attached one's, else the
  // structural one) anew with these tags and attaches it in place of the
  // attached bag, keeping the controlling tag when it is still there.
  void rebuildBag(const std::vector<TagInfo>& defs, std::filesystem::path cdx = {});
  void requireTableWritable() const;
  void closeBag();
  void bagChanged() {
    ++bag_epoch;
    ++changes;
  }
  // Damage found in the bag after it was trusted at open: the bag's stamp
  // says "being written" from now on, so that the next open rebuilds it.
  void noteBagDamage();
  template <typename F>
  auto noticingDamage(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const Error& e) {
      if (e.code() == Error::Code::Corrupt) noteBagDamage();
      throw;
    }
  }
  // A read of one tag, under the index lock in shared mode.
  template <typename F>
  auto readTag(F&& f) -> decltype(f(*bag)) {
    IndexLock g(*this, LockKind::Shared);
    return noticingDamage([&] { return f(*bag); });
  }
  // Shared mode: a moved change counter means another process changed the
  // bag; the bag drops its pages, and our place is kept as (key, recno).
  void refreshBag();

  // --- what cursors read (TableAccess, table_navigation.cc) -----------------

  Table& table() override { return *self; }
  const std::string& aliasName() const override { return alias; }
  const RecordLayout& fieldLayout() const override { return layout; }
  uint64_t generation() const override { return changes; }
  void refreshForReader() override {
    refresh();
    refreshBag();
  }
  uint32_t committedCount() const override { return count() - (pending_append ? 1 : 0); }
  void readRecords(uint32_t first, uint32_t n, uint8_t* out) override;
  std::string_view memoOf(const uint8_t* bytes, uint32_t r, size_t field) override;
  bool recordExists(uint32_t r) override;
  bool keysTrusted() const override { return !shared() && !bag_stale; }
  uint64_t bagEpoch() const override { return bag_epoch; }
  int tagIndex(std::string_view name) const override { return bag ? bag->tagIndex(name) : -1; }
  const KeyExpr& tagExpr(int tag) const override { return bag->expr(tag); }
  std::optional<IndexEntry> tagFirst(int tag) override;
  std::optional<IndexEntry> tagLast(int tag) override;
  std::optional<IndexEntry> tagNext(int tag, const IndexEntry& at) override;
  std::optional<IndexEntry> tagPrev(int tag, const IndexEntry& at) override;
  std::optional<IndexEntry> tagSeek(int tag, std::string_view key) override;
  size_t tagWalk(int tag, const std::optional<IndexEntry>& from, bool inclusive, bool forward, size_t max,
                 std::vector<uint32_t>& out, IndexEntry& last) override;
  Error entryError(int tag, const IndexEntry& e, const char* what) override;

  // --- navigation (table_navigation.cc) ---------------------------------------

  void beginMove();

  // What Navigation reads.
  const uint8_t* loadedBytes() const { return rec.data(); }
  const RecordView& loadedView() const { return *self; }
  std::string orderKey() const { return bag->expr(order).eval(rec.data()); }
  [[noreturn]] void badEntry(const IndexEntry& e, const char* what) { throw entryError(order, e, what); }
  std::optional<IndexEntry> bagFirst() { return tagFirst(order); }
  std::optional<IndexEntry> bagLast() { return tagLast(order); }
  std::optional<IndexEntry> bagNext(const IndexEntry& at) { return tagNext(order, at); }
  std::optional<IndexEntry> bagPrev(const IndexEntry& at) { return tagPrev(order, at); }
  std::optional<IndexEntry> bagSeek(std::string_view key) { return tagSeek(order, key); }

  // Visits every visible record in the current order; the caller restores
  // the position.
  template <typename Fn>
  void forEachVisible(Fn&& fn) {
    for (bool ok = top(); ok; ok = stepForward()) fn();
  }

  struct Place {
    uint32_t recno;
    bool eof, bof, found;
    std::optional<IndexEntry> pos;
  };
  Place place() const { return Place{recno, at_eof, at_bof, was_found, pos}; }
  void restore(const Place& p);
};

}  // namespace postkeep::xbase
