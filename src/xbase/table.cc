/*
 * Implements Table through Impl, which holds the open dbf File, its parsed header and layout, the
 * optional memo file and attached index bag, and a one-record buffer. Setters change only rec and
 * memo_pending, and commit() writes them. Every move (beginMove), append, lock release, order or
 * index change and close commits first. Impl also serves cursors through TableAccess and supplies
 * Navigation with its hooks. In Shared mode, moves reread the record count on disk and the bag's
 * change counter, and byte-range locks on the dbf coordinate opening, appending, record changes
 * and index access; Exclusive mode takes only the open lock.
 */
#include "xbase/table.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <set>

#include "xbase/bytes.h"
#include "xbase/cdx_bag.h"
#include "xbase/dbf_format.h"
#include "xbase/fpt_format.h"
#include "xbase/key_expr.h"
#include "xbase/navigation.h"
#include "xbase/os_file.h"
#include "xbase/read_ahead.h"
#include "xbase/table_access.h"
#include "xbase/text.h"

namespace postkeep::xbase {
namespace {

// A process-wide switch read through hideDeleted(); it is atomic, so any thread may flip it.
std::atomic<bool> g_hide_deleted{true};

// The companion file of a table (memo file, structural bag): same folder and
// base name, the extension in the case of the table's own extension. An
// existing file in the other case is taken when the preferred one is missing.
std::filesystem::path companion(const std::filesystem::path& dbf, std::string_view upper_ext) {
  // Case follows the last character of the table's extension: data.dbf prefers data.cdx, DATA.DBF
  // prefers DATA.CDX. No extension, or a bare dot, counts as upper case. When neither file exists,
  // the preferred name is returned, so a caller creating the file gets it.
  std::string ext = dbf.extension().string();
  bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
  std::string want(upper_ext);
  if (lower)
    for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::filesystem::path preferred = dbf;
  preferred.replace_extension(want);
  std::error_code ec;
  if (std::filesystem::exists(preferred, ec)) return preferred;
  std::filesystem::path other = dbf;
  std::string other_ext(upper_ext);
  if (!lower)
    for (char& c : other_ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  other.replace_extension(other_ext);
  if (std::filesystem::exists(other, ec)) return other;
  return preferred;
}

// File-system errors read as absent.
bool fileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// A key made readable for messages: printable ASCII as is, other bytes hex.
std::string showKey(std::string_view key) {
  std::string out;
  // A key of printable ASCII is shown quoted. Any other byte turns the whole key into hex; for
  // example, the bytes 0x41 0x00 show as 0x4100.
  bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (printable) return "'" + std::string(key) + "'";
  static const char* hex = "0123456789ABCDEF";
  out = "0x";
  for (unsigned char c : key) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Orders entries by key bytes, then record number, which is the order checkIndex expects a tag's
// entries to follow.
bool entryLess(const IndexEntry& a, const IndexEntry& b) {
  int c = a.key.compare(b.key);
  return c < 0 || (c == 0 && a.recno < b.recno);
}

}  // namespace

void setHideDeleted(bool hide) { g_hide_deleted = hide; }
bool hideDeleted() { return g_hide_deleted; }

// Navigation is templated on Impl and calls back into it (loadedBytes, the bag hooks, beginMove)
// while keeping recno, at_eof, at_bof, order and pos. TableAccess is what cursors reach through
// link.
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
  // Mirrors the bag's tag count and bounds the per-tag loop in writeCurrent.
  int tag_count = 0;
  std::string order_name;

  // The current record (its number and place: see Navigation).
  std::vector<uint8_t> rec;    // as assigned
  std::vector<uint8_t> saved;  // as on disk (the old keys come from it)
  bool changed = false;
  bool pending_append = false;  // appended in exclusive mode, not yet on disk
  bool keys_pending = false;    // appended, keys not yet in the bag
  // One slot per layout field. A set slot holds memo text that is assigned but not yet written to
  // the memo file.
  std::vector<std::optional<std::string>> memo_pending;

  // Record numbers this object holds. In Exclusive mode this is bookkeeping only, with no fcntl
  // lock behind it.
  std::set<uint32_t> locks;
  bool wrote = false;  // this object changed the table
  // From OpenOptions: whether a stale or damaged bag may be rebuilt when it is attached.
  bool rebuild_stale = true;
  bool check_whole_index = false;
  // Set when an attached bag's stamp disagreed with the table and it was not rebuilt.
  bool bag_stale = false;
  bool bag_damaged = false;  // a read found damage: the bag stays marked for rebuilding

  detail::ReadAhead ahead;  // for walks in record order

  // Readers other than this table (cursors): their link, and the counters
  // that tell them to read again.
  std::shared_ptr<detail::TableLink> link = std::make_shared<detail::TableLink>();
  uint64_t changes = 0;    // committed records and keys, other processes' changes
  uint64_t bag_epoch = 0;  // bag attached, rebuilt or closed
  // The bag change counter last seen; refreshBag compares against it.
  uint32_t bag_counter = 0;

  bool shared() const { return mode == OpenMode::Shared; }
  uint32_t count() const { return header.record_count; }
  uint64_t offsetOf(uint32_t r) const {
    // Records are numbered from 1 and follow the header. With header_length 296 and record_length
    // 50, record 3 starts at 296 + 2*50 = 396.
    return uint64_t{header.header_length} + uint64_t{r - 1} * header.record_length;
  }
  uint32_t memoBlock(const uint8_t* bytes, uint32_t r, const FieldSlot& s) const {
    try {
      // A parse error of the stored block number is rethrown with the table path and record
      // number, so the message locates it.
      return dbf::readMemoBlock({reinterpret_cast<const char*>(bytes) + s.offset, s.def.length});
    } catch (const Error& e) {
      throw Error(e.code(), path.string() + ": record " + std::to_string(r) + ": " + e.what());
    }
  }
  uint32_t memoBlock(const std::vector<uint8_t>& bytes, const FieldSlot& s) const {
    return memoBlock(bytes.data(), recno, s);
  }
  size_t indexOf(const FieldSlot& s) const { return static_cast<size_t>(&s - layout.fields.data()); }

  // --- records on disk ----------------------------------------------------

  // Shared mode: other processes append; take their count and forget cached
  // record bytes.
  void refresh() {
    if (!shared()) return;
    uint8_t b[4];
    // Only header bytes 4..7 are read, the record count, which is assembled little-endian.
    file.readExact(4, b, sizeof b, "table header");
    uint32_t disk = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    if (disk != header.record_count) {
      uint64_t needed = uint64_t{header.header_length} + uint64_t{disk} * header.record_length;
      // A count claiming more records than the file holds is rejected before it is adopted, so
      // later reads stay inside the file.
      if (needed > file.size())
        throw Error(Error::Code::Corrupt, path.string() + ": record count runs past the end of the file");
      header.record_count = disk;
      // Moving the generation tells cursors that their view is out of date.
      ++changes;
    }
    // The read-ahead window may hold records another process has since rewritten, so shared mode
    // drops it on every refresh.
    ahead.forget();
  }

  void readRecord(uint32_t r, uint8_t* out) {
    // Goes through the read-ahead window, so a walk in record order fetches many records per read.
    ahead.read(r, out, header.record_length, count(),
               [&](uint32_t first, uint32_t n, uint8_t* dst) { readRecordsAt(first, n, dst); });
  }
  void readRecordsAt(uint32_t first, uint32_t n, uint8_t* out) const {
    file.readExact(offsetOf(first), out, size_t{n} * header.record_length, "record");
  }

  void noteWritten(uint32_t r, const uint8_t* bytes) { ahead.note(r, bytes, header.record_length); }

  void writeDateAndCount(uint32_t disk_count) {
    // The count to store is passed in and need not equal header.record_count.
    std::string b = dbf::encodeDateAndCount(header.last_update, disk_count);
    file.writeAt(1, b.data(), b.size());
  }

  // A new last record: its bytes and the end marker first, the count after,
  // so that a process killed in between leaves the old count.
  void writeNewRecord(uint32_t r, const uint8_t* bytes) {
    std::vector<uint8_t> buf(bytes, bytes + header.record_length);
    buf.push_back(dbf::kEndOfFile);
    file.writeAt(offsetOf(r), buf.data(), buf.size());
    writeDateAndCount(r);
    // Keeps a cached window that holds r in step with what was written.
    noteWritten(r, bytes);
  }

  // --- the current record -------------------------------------------------

  void blank(std::vector<uint8_t>& b) const { b.assign(header.record_length, ' '); }

  // Drops uncommitted state without writing anything. rec keeps its bytes, so callers reload or
  // overwrite it.
  void clearPending() {
    changed = false;
    pending_append = false;
    keys_pending = false;
    for (auto& m : memo_pending) m.reset();
  }

  void load(uint32_t r) {
    clearPending();
    // Any r outside 1..count, 0 included, lands at end of file: a blank record numbered count()+1.
    if (r >= 1 && r <= count()) {
      readRecord(r, rec.data());
      saved = rec;
      recno = r;
      at_eof = false;
    } else {
      blank(rec);
      saved = rec;
      recno = count() + 1;
      at_eof = true;
    }
  }

  void requireWritable() const {
    if (at_eof) throw Error(Error::Code::Usage, alias + ": no current record to change (end of file)");
    // Shared mode demands a record lock; Exclusive mode needs only a current record.
    if (shared() && !locks.count(recno))
      throw Error(Error::Code::Usage, alias + ": record " + std::to_string(recno) + " is not locked");
  }

  // First change of this object: the bag's stamp says "being written" until
  // close, so a process killed meanwhile leaves a bag that the next open
  // rebuilds.
  void markWritten() {
    // Runs once per open. It sets last_update, then either stamps the attached bag dirty and
    // flushes it at once, before any record changes, or marks an unattached structural bag stale.
    if (wrote) return;
    wrote = true;
    header.last_update = Date::today();
    if (bag) {
      bag->setStamp(count(), true);
      bag->flush();
    } else {
      markStructuralBagStale();
    }
  }

  // The table changes while its structural bag is not attached: mark the bag
  // so that the next open rebuilds it.
  void markStructuralBagStale() {
    std::filesystem::path cdx = companion(path, ".CDX");
    if (!fileExists(cdx)) return;
    try {
      // The bag is opened only to flip its stamp to dirty, keeping the record count it had.
      auto b = CdxBag::open(cdx, layout, false, CdxBag::Check::Edges);
      auto st = b->stamp();
      b->setStamp(st.record_count, true);
      b->close();
    } catch (const Error&) {
      // A bag that cannot be opened is reported when it is attached.
    }
  }

  // RAII lock on the one byte at dbf::kIndexLock of the dbf file, taken only in shared mode.
  // Unlock errors are swallowed because a destructor cannot throw.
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

  void commit() {
    // Nothing to write at end of file or when nothing is pending.
    if (at_eof || (!changed && !pending_append && !keys_pending)) return;
    try {
      writeCurrent();
    } catch (...) {
      if (pending_append) {
        // The record never reached the file: forget it rather than leave a
        // gap that the next append would step over.
        header.record_count = recno - 1;
        goEof();
      }
      throw;
    }
  }

  // The order matters. Memo texts are written first, so their block numbers are in rec before the
  // record goes to disk. Then the record is written. Last come the keys: they are computed from
  // rec and, for an existing record, compared with those from saved so that only changed keys
  // move.
  void writeCurrent() {
    markWritten();
    for (size_t i = 0; i < layout.fields.size(); ++i) {
      if (!memo_pending[i]) continue;
      const FieldSlot& s = layout.fields[i];
      uint32_t old = memoBlock(saved, s);
      // memo->write is given the block the record referred to on disk.
      uint32_t block = memo->write(old, *memo_pending[i]);
      dbf::putMemoBlock(rec.data() + s.offset, block);
    }
    if (pending_append) {
      writeNewRecord(recno, rec.data());
    } else if (changed) {
      file.writeAt(offsetOf(recno), rec.data(), rec.size());
      noteWritten(recno, rec.data());
    }
    ++changes;
    if (bag) {
      IndexLock guard(*this, LockKind::Exclusive);
      noticingDamage([&] {
        for (int t = 0; t < tag_count; ++t) {
          const KeyExpr& expr = bag->expr(t);
          std::string key = expr.eval(rec.data());
          if (keys_pending) {
            bag->insert(t, key, recno);
          } else {
            std::string old = expr.eval(saved.data());
            if (old != key) {
              bag->remove(t, old, recno);
              bag->insert(t, key, recno);
            }
          }
          // The controlling tag's position follows the record to its new key, so navigation
          // continues from there.
          if (t == order) pos = IndexEntry{key, recno};
        }
      });
      // Shared mode flushes at once so other processes read the new keys; exclusive mode flushes
      // at close.
      if (shared()) bag->flush();
    }
    // saved becomes the disk image, so the next commit compares keys against these values.
    saved = rec;
    clearPending();
  }

  // --- index bag ----------------------------------------------------------

  RecordScan scanner() {
    // Walks every record in number order in chunks of about 1 MB; with 100-byte records that is
    // 10485 records per read. count() is reread each round. Bag rebuilds, tag creation and
    // checkIndex use it.
    return [this](const std::function<void(uint32_t, const uint8_t*)>& visit) {
      size_t len = header.record_length;
      uint32_t per = static_cast<uint32_t>(std::max<size_t>(1, (1u << 20) / len));
      std::vector<uint8_t> buf;
      for (uint32_t first = 1; first <= count(); first += per) {
        uint32_t n = std::min(per, count() - first + 1);
        buf.resize(size_t{n} * len);
        file.readExact(offsetOf(first), buf.data(), buf.size(), "record");
        for (uint32_t i = 0; i < n; ++i) visit(first + i, buf.data() + size_t{i} * len);
      }
    };
  }

  // Exclusive mode is always sole. In shared mode, another opener's shared open lock conflicts
  // with an exclusive test, so lockedByOther reports it.
  bool soleOpener() const { return mode == OpenMode::Exclusive || !file.lockedByOther(dbf::kOpenLock, 1, LockKind::Exclusive); }

  // Opens the bag at `cdx`. A bag whose stamp says that it matches the table
  // is trusted after a look at its edges (directory, tag headers, each tag's
  // root and first and last leaf): damage elsewhere is reported when its
  // page is read, and marks the bag for rebuilding at the next open. Any
  // other bag is checked whole first.
  //
  // A bag whose trees are damaged (a writer killed while it flushed pages)
  // is built anew from its tag definitions, when nobody else has the table
  // open; a bag whose definitions cannot be read is reported.
  std::unique_ptr<CdxBag> openBag(const std::filesystem::path& cdx) {
    try {
      // With check_whole_index the whole bag is checked at open. Otherwise only its edges are
      // checked, and checkAll runs as well when the stamp is not trusted.
      auto b = CdxBag::open(cdx, layout, false, check_whole_index ? CdxBag::Check::Full : CdxBag::Check::Edges);
      CdxBag::Stamp st = b->stamp();
      bool trusted = st.present && !st.dirty && st.record_count == count();
      if (!trusted && !check_whole_index) b->checkAll();
      return b;
    } catch (const Error& damaged) {
      // Repair happens only for corruption, only when rebuilding is allowed and only when nobody
      // else has the table open; otherwise the original error propagates.
      if (damaged.code() != Error::Code::Corrupt || !rebuild_stale || !soleOpener()) throw;
      std::vector<TagInfo> defs;
      try {
        defs = CdxBag::readTagDefinitions(cdx, layout);
      } catch (const Error&) {
        // Unreadable definitions report the original damage, not this second failure.
        throw damaged;
      }
      IndexLock guard(*this, LockKind::Exclusive);
      auto bag = CdxBag::create(cdx, layout);
      for (const TagInfo& tag : defs) bag->addTag(tag.name, tag.expression, tag.unique, scanner());
      // The rebuilt bag is stamped clean with the current count.
      bag->setStamp(count(), false);
      bag->flush();
      return bag;
    }
  }

  // A bag whose stamp does not match the table (other record count, or a
  // writer that never closed) is rebuilt, when nobody else has the table open.
  void attachBag(std::unique_ptr<CdxBag> b) {
    // Bumped first, so cursors drop anything tied to the previous bag.
    bagChanged();
    bag = std::move(b);
    bag_damaged = false;
    tag_count = static_cast<int>(bag->tags().size());
    // A newly attached bag starts with no controlling tag.
    order = -1;
    order_name.clear();
    pos.reset();
    CdxBag::Stamp st = bag->stamp();
    // A bag without a stamp is never stale, and a bag shared with other openers is left as it is.
    bag_stale = st.present && (st.dirty || st.record_count != count()) && soleOpener();
    if (bag_stale && rebuild_stale) {
      bag_stale = false;
      IndexLock guard(*this, LockKind::Exclusive);
      bag->rebuild(scanner());
      // The stamp stays dirty if this object has already written, so a crash before close still
      // triggers a rebuild.
      bag->setStamp(count(), wrote);
      bag->flush();
    }
  }

  void closeBag() {
    if (!bag) return;
    bagChanged();
    if (bag_damaged) {
      bag->discard();  // marked stale on disk already; the next open rebuilds it
    } else {
      // The clean stamp is written only when this object wrote, the bag was not stale, and no
      // other opener could still be writing.
      if (wrote && !bag_stale && soleOpener()) bag->setStamp(count(), false);
      bag->flush();
      bag->close();
    }
    bag.reset();
    tag_count = 0;
    order = -1;
    order_name.clear();
    pos.reset();
  }

  void bagChanged() {
    ++bag_epoch;
    ++changes;
  }

  // Damage found in the bag after it was trusted at open: the bag's stamp
  // says "being written" from now on, so that the next open rebuilds it.
  void noteBagDamage() {
    // Runs once per bag. A failure to mark is swallowed, so the original Corrupt error still
    // propagates.
    if (!bag || bag_damaged) return;
    bag_damaged = true;
    try {
      bag->markStale();
    } catch (const Error&) {
      // The bag cannot be written: the damage is reported all the same.
    }
  }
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
    // The shared index lock keeps other processes in shared mode from rewriting the bag during the
    // read.
    IndexLock g(*this, LockKind::Shared);
    return noticingDamage([&] { return f(*bag); });
  }

  // Navigation's bag hooks all read the controlling tag.
  std::optional<IndexEntry> bagFirst() { return tagFirst(order); }
  std::optional<IndexEntry> bagLast() { return tagLast(order); }
  std::optional<IndexEntry> bagNext(const IndexEntry& at) { return tagNext(order, at); }
  std::optional<IndexEntry> bagPrev(const IndexEntry& at) { return tagPrev(order, at); }
  std::optional<IndexEntry> bagSeek(std::string_view key) { return tagSeek(order, key); }

  // Shared mode: a moved change counter means another process changed the
  // bag; the bag drops its pages, and our place is kept as (key, recno).
  void refreshBag() {
    if (bag && shared()) {
      IndexLock g(*this, LockKind::Shared);
      // The counter read itself can hit damage, so it too goes through noticingDamage.
      uint32_t counter = noticingDamage([&] { return bag->changeCounter(); });
      if (counter != bag_counter) {
        bag_counter = counter;
        ++changes;
      }
    }
  }

  // --- what cursors read (TableAccess) -----------------------------------

  Table& table() override { return *self; }
  const std::string& aliasName() const override { return alias; }
  const RecordLayout& fieldLayout() const override { return layout; }
  uint64_t generation() const override { return changes; }
  void refreshForReader() override {
    refresh();
    refreshBag();
  }
  // In exclusive mode an appended record is counted in the header before it reaches disk, so
  // cursors see one record fewer until it is committed.
  uint32_t committedCount() const override { return count() - (pending_append ? 1 : 0); }
  void readRecords(uint32_t first, uint32_t n, uint8_t* out) override {
    // Checking n first keeps committedCount()-n from wrapping. With 10 committed records, first 8
    // and n 3 passes (8 > 8 is false), while first 9 and n 3 is rejected.
    if (first < 1 || n > committedCount() || first > committedCount() - n + 1)
      throw Error(Error::Code::Usage, alias + ": records " + std::to_string(first) + " to " +
                                          std::to_string(first + n - 1) + " are not in the table");
    readRecordsAt(first, n, out);
  }
  std::string_view memoOf(const uint8_t* bytes, uint32_t r, size_t field) override {
    return memo->view(memoBlock(bytes, r, layout.fields[field]));
  }
  bool recordExists(uint32_t r) override {
    // Record 0 never exists. In exclusive mode the in-memory count is final; in shared mode a miss
    // triggers a fresh read of the count.
    if (r >= 1 && r <= committedCount()) return true;
    if (r == 0 || !shared()) return false;
    refresh();  // another process may have appended it since this move began
    return r <= committedCount();
  }
  // Keys are taken to match the records only when no other process can change the table and the
  // bag's stamp matched at attach.
  bool keysTrusted() const override { return !shared() && !bag_stale; }
  uint64_t bagEpoch() const override { return bag_epoch; }
  int tagIndex(std::string_view name) const override { return bag ? bag->tagIndex(name) : -1; }
  const KeyExpr& tagExpr(int tag) const override { return bag->expr(tag); }
  std::optional<IndexEntry> tagFirst(int tag) override {
    return readTag([&](CdxBag& b) { return b.first(tag); });
  }
  std::optional<IndexEntry> tagLast(int tag) override {
    return readTag([&](CdxBag& b) { return b.last(tag); });
  }
  std::optional<IndexEntry> tagNext(int tag, const IndexEntry& at) override {
    return readTag([&](CdxBag& b) { return b.next(tag, at); });
  }
  std::optional<IndexEntry> tagPrev(int tag, const IndexEntry& at) override {
    return readTag([&](CdxBag& b) { return b.prev(tag, at); });
  }
  std::optional<IndexEntry> tagSeek(int tag, std::string_view key) override {
    return readTag([&](CdxBag& b) { return b.seek(tag, key); });
  }
  size_t tagWalk(int tag, const std::optional<IndexEntry>& from, bool inclusive, bool forward, size_t max,
                 std::vector<uint32_t>& out, IndexEntry& last) override {
    const size_t before = out.size();
    const size_t n = readTag([&](CdxBag& b) { return b.walk(tag, from, inclusive, forward, max, out, last); });
    // Each record number the walk added is checked against the table; one beyond the count is
    // reported as index damage.
    for (size_t i = before; i < out.size(); ++i)
      if (!recordExists(out[i]))
        throw entryError(tag, IndexEntry{{}, out[i]}, "names a record the table does not have");
    return n;
  }
  Error entryError(int tag, const IndexEntry& e, const char* what) override {
    // Marks the bag for rebuilding and returns the error rather than throwing it, so the caller
    // decides.
    noteBagDamage();
    return Error(Error::Code::Corrupt, bag->path().string() + ": the entry of index tag " +
                                           bag->tags()[static_cast<size_t>(tag)].name + " for record " +
                                           std::to_string(e.recno) + " " + what);
  }

  // --- navigation ---------------------------------------------------------

  void beginMove() {
    // Committing first means a move never drops pending changes. The count and bag state are then
    // refreshed for shared mode.
    commit();
    refresh();
    refreshBag();
    at_bof = false;
    was_found = false;
  }

  // What Navigation reads.
  const uint8_t* loadedBytes() const { return rec.data(); }
  const RecordView& loadedView() const { return *self; }
  // Valid only with a controlling tag, order >= 0.
  std::string orderKey() const { return bag->expr(order).eval(rec.data()); }
  [[noreturn]] void badEntry(const IndexEntry& e, const char* what) { throw entryError(order, e, what); }

  // Visits every visible record in the current order; the caller restores
  // the position.
  template <typename Fn>
  void forEachVisible(Fn&& fn) {
    // top() and stepForward() move this table, so callers save place() beforehand.
    for (bool ok = top(); ok; ok = stepForward()) fn();
  }

  // A snapshot of the position. restore() reinstates it by reloading the record, so the bytes are
  // read fresh.
  struct Place {
    uint32_t recno;
    bool eof, bof, found;
    std::optional<IndexEntry> pos;
  };
  Place place() const { return Place{recno, at_eof, at_bof, was_found, pos}; }
  void restore(const Place& p) {
    if (p.eof) {
      goEof();
    } else {
      load(p.recno);
    }
    // pos, bof and found are set after the reload, overriding whatever the reload left in them.
    pos = p.pos;
    at_bof = p.bof;
    was_found = p.found;
  }
};

// ---------------------------------------------------------------------------

Table::Table() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

Table::~Table() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; close() explicitly to see failures.
  }
}

void Table::create(const std::filesystem::path& dbf_path, const std::vector<FieldDef>& defs) {
  // Normalises the fields and builds the header; the memo file is made only when the header's
  // version marks memo fields.
  std::vector<FieldDef> fields = dbf::normaliseFields(defs);
  dbf::Header header = dbf::makeHeader(fields, Date::today());
  bool memo = header.version == dbf::kVersionMemo;
  std::filesystem::path fpt = companion(dbf_path, ".FPT");
  File file;
  try {
    file = File(dbf_path, File::Create::New);
  } catch (const Error& e) {
    // EEXIST splits into Busy, when another open holds the open lock, and Io otherwise. Any
    // failure while probing counts as not busy.
    if (e.sysErrno() == EEXIST) {
      bool busy = false;
      try {
        File existing(dbf_path, File::Create::No);
        busy = existing.lockedByOther(dbf::kOpenLock, 1, LockKind::Exclusive);
      } catch (const Error&) {
      }
      if (busy) throw Error(Error::Code::Busy, dbf_path.string() + " is in use by another process", EEXIST);
      throw Error(Error::Code::Io, dbf_path.string() + " exists already", EEXIST);
    }
    throw;
  }
  try {
    // Holding the open lock exclusively while the file is still being written makes a concurrent
    // open report Busy.
    file.tryLock(dbf::kOpenLock, 1, LockKind::Exclusive);
    if (memo) MemoFile::create(fpt);
    std::string bytes = dbf::encodeHeader(header);
    bytes.push_back(static_cast<char>(dbf::kEndOfFile));
    // Header and end-of-file marker go out in one write, after the memo file exists.
    file.writeAt(0, bytes.data(), bytes.size());
  } catch (...) {
    // Any failure removes the partly written table, so a later Create::New does not meet it.
    file.close();
    std::error_code ec;
    std::filesystem::remove(dbf_path, ec);
    throw;
  }
}

std::unique_ptr<Table> Table::open(const std::filesystem::path& dbf_path, OpenMode mode, std::string alias) {
  return open(dbf_path, mode, std::move(alias), OpenOptions{});
}

std::unique_ptr<Table> Table::open(const std::filesystem::path& dbf_path, OpenMode mode, std::string alias,
                                   const OpenOptions& options) {
  std::unique_ptr<Table> t(new Table());
  Impl& d = *t->impl_;
  d.rebuild_stale = options.rebuild_stale_index;
  d.check_whole_index = options.check_whole_index;
  d.path = dbf_path;
  d.mode = mode;
  // Without an alias, the upper-cased file stem serves: orders.dbf gives ORDERS.
  d.alias = alias.empty() ? upperAscii(dbf_path.stem().string()) : upperAscii(alias);
  d.file = File(dbf_path, File::Create::No);
  // An exclusive open takes the open lock exclusively and a shared open takes it shared, so an
  // exclusive opener and any other opener exclude each other.
  if (!d.file.tryLock(dbf::kOpenLock, 1, mode == OpenMode::Exclusive ? LockKind::Exclusive : LockKind::Shared))
    throw Error(Error::Code::Busy, dbf_path.string() + " is in use by another process");

  uint64_t size = d.file.size();
  // Reads the fixed header. If it is complete, the read is widened to the header_length stored at
  // byte 8, clamped to the file size. A short file hands parseHeader fewer bytes to judge.
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(size, dbf::kFixedHeader)), '\0');
  d.file.readAt(0, bytes.data(), bytes.size());
  if (bytes.size() == dbf::kFixedHeader) {
    uint16_t header_length = getLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, header_length));
    if (want > bytes.size()) {
      bytes.resize(want);
      d.file.readAt(0, bytes.data(), bytes.size());
    }
  }
  d.header = dbf::parseHeader(bytes, size, dbf_path.string());
  d.layout = RecordLayout::fromFields(d.header.fields);
  // One slot per field, so that indexOf(slot) addresses it.
  d.memo_pending.resize(d.layout.fields.size());
  d.blank(d.rec);
  d.saved = d.rec;

  bool has_memo = std::any_of(d.header.fields.begin(), d.header.fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
  if (has_memo) {
    std::filesystem::path fpt = companion(dbf_path, ".FPT");
    // A table with memo fields refuses to open without its memo file.
    if (!fileExists(fpt)) throw Error(Error::Code::NotFound, "memo file " + fpt.string() + " not found");
    d.memo = std::make_unique<MemoFile>(fpt, mode == OpenMode::Shared);
  }
  std::filesystem::path cdx = companion(dbf_path, ".CDX");
  // An existing structural bag is attached at open; opening or rebuilding it can throw and fail
  // the open.
  if (fileExists(cdx)) d.attachBag(d.openBag(cdx));
  d.goTopOrEof();
  // Cursors reach the table only once it is fully open.
  d.link->table = &d;
  return t;
}

void Table::close() {
  Impl& d = *impl_;
  if (!d.file.isOpen()) return;
  // Cut first, so cursors stop reading even if the commit below throws.
  d.link->table = nullptr;  // cursors over this table see it closed from now on
  try {
    d.commit();
  } catch (...) {
    // On a failed commit the pending change is dropped and the bag and file are closed anyway
    // before the error is rethrown.
    d.clearPending();
    d.closeBag();
    d.file.close();
    throw;
  }
  d.closeBag();
  if (d.wrote) {
    // Only the date: in shared mode the count on disk belongs to the appenders.
    std::string b = dbf::encodeDateAndCount(d.header.last_update, 0);
    // Only three bytes are written from offset 1, the date; the encoded count of 0 never reaches
    // the file.
    d.file.writeAt(1, b.data(), 3);
  }
  if (d.memo) d.memo->close();
  d.locks.clear();
  d.file.close();  // releases every lock of this open
}

std::shared_ptr<detail::TableLink> Table::readerLink() const { return impl_->link; }

const std::filesystem::path& Table::path() const { return impl_->path; }
const std::string& Table::alias() const { return impl_->alias; }
OpenMode Table::mode() const { return impl_->mode; }
const std::vector<FieldDef>& Table::fields() const { return impl_->header.fields; }
uint8_t Table::versionByte() const { return impl_->header.version; }
uint8_t Table::tableFlags() const { return impl_->header.flags; }
Date Table::lastUpdate() const { return impl_->header.last_update; }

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
  if (d.order < 0) throw Error(Error::Code::Usage, d.alias + ": seek needs a controlling tag");
  d.beginMove();
  // The seek text is turned into the tag's key form before the search.
  return d.seekKey(d.bag->expr(d.order).keyFromSeekText(key));
}

bool Table::found() const { return impl_->was_found; }

uint64_t Table::countVisible() {
  Impl& d = *impl_;
  d.commit();
  d.refresh();
  d.refreshBag();
  // Counting walks the table, so the place is saved and restored around it.
  Impl::Place p = d.place();
  uint64_t n = 0;
  d.forEachVisible([&] { ++n; });
  d.restore(p);
  return n;
}

const RecordLayout& Table::recordLayout() const { return impl_->layout; }
const uint8_t* Table::recordBytes() const { return impl_->rec.data(); }
const std::string& Table::viewName() const { return impl_->alias; }

std::string_view Table::memoText(size_t field) const {
  Impl& d = *impl_;
  const auto& pending = d.memo_pending[field];
  // An assigned but uncommitted memo text is what a read sees, so a getter sees its own write.
  if (pending) return *pending;
  return d.memoOf(d.rec.data(), d.recno, field);
}

void Table::setString(std::string_view field, std::string_view value) {
  Impl& d = *impl_;
  // Writes only into rec or memo_pending; nothing reaches disk until commit. The slot is looked up
  // before requireWritable, so an unknown field reports as such even at end of file.
  const FieldSlot& s = slot(field);
  d.requireWritable();
  uint8_t* p = d.rec.data() + s.offset;
  switch (s.def.type) {
    case 'C': dbf::putCharacter(p, s.def.length, value); break;
    case 'M': d.memo_pending[d.indexOf(s)] = std::string(value); break;
    case 'N':
      if (!dbf::putNumberText(p, s.def.length, s.def.decimals, value))
        throw Error(Error::Code::Usage, "field " + s.def.name + ": '" + std::string(value) + "' is not a number");
      break;
    case 'D': {
      Date date = Date::fromDtos(value);
      // fromDtos yields an empty date for text it cannot read. That is an error unless the text
      // was blank, which clears the field.
      if (date.empty() && !trimBlanks(value).empty())
        throw Error(Error::Code::Usage, "field " + s.def.name + ": '" + std::string(value) + "' is not a date YYYYMMDD");
      std::memcpy(p, date.dtos().data(), 8);
      break;
    }
    // L and the binary types have no path here and are rejected.
    default: throw Error(Error::Code::Usage, "field " + s.def.name + " cannot be assigned");
  }
  d.changed = true;
}

void Table::setNumber(std::string_view field, double value) {
  Impl& d = *impl_;
  const FieldSlot& s = slot(field);
  if (s.def.type != 'N') throw Error(Error::Code::Usage, "field " + s.def.name + " is not numeric");
  d.requireWritable();
  dbf::putNumber(d.rec.data() + s.offset, s.def.length, s.def.decimals, value);
  d.changed = true;
}

void Table::setDate(std::string_view field, const Date& value) {
  Impl& d = *impl_;
  const FieldSlot& s = slot(field);
  if (s.def.type != 'D') throw Error(Error::Code::Usage, "field " + s.def.name + " is not a date");
  d.requireWritable();
  std::memcpy(d.rec.data() + s.offset, value.dtos().data(), 8);
  d.changed = true;
}

void Table::commit() { impl_->commit(); }

// End of file never reads as deleted.
bool Table::deleted() const { return !impl_->at_eof && impl_->rec[0] == static_cast<uint8_t>(dbf::kDeleted); }

void Table::deleteRecord() {
  impl_->requireWritable();
  impl_->rec[0] = static_cast<uint8_t>(dbf::kDeleted);
  impl_->changed = true;
}

void Table::recall() {
  impl_->requireWritable();
  impl_->rec[0] = static_cast<uint8_t>(dbf::kLive);
  impl_->changed = true;
}

// Commits the current record, then claims the next number. Shared mode writes the blank record at
// once under the append lock, so the number is on disk before other appenders read the count.
// Exclusive mode only raises the in-memory count and leaves the write to commit (pending_append).
// Either way the keys enter the bag at commit (keys_pending).
bool Table::appendBlank() {
  Impl& d = *impl_;
  d.commit();
  uint32_t r = 0;
  std::vector<uint8_t> blank;
  d.blank(blank);
  if (d.shared()) {
    // Returns false when another process holds the append lock; nothing has changed then.
    if (!d.file.tryLock(dbf::kAppendLock, 1, LockKind::Exclusive)) return false;
    try {
      d.refresh();
      d.markWritten();
      r = d.count() + 1;
      d.writeNewRecord(r, blank.data());
      d.header.record_count = r;
    } catch (...) {
      d.file.unlock(dbf::kAppendLock, 1);
      throw;
    }
    d.file.unlock(dbf::kAppendLock, 1);
    // Earlier record locks are released and the new record is locked so the caller can fill it in.
    // If that lock is refused, the record stays unlocked and the setters will throw.
    for (uint32_t l : d.locks) d.file.unlock(dbf::kRecordLock + l, 1);
    d.locks.clear();
    if (d.file.tryLock(dbf::kRecordLock + r, 1, LockKind::Exclusive)) d.locks.insert(r);
  } else {
    d.markWritten();
    r = d.count() + 1;
    d.header.record_count = r;
    d.locks.clear();
    // Exclusive mode records the new number as locked with no fcntl lock behind it.
    d.locks.insert(r);
  }
  d.rec = blank;
  d.saved = blank;
  d.clearPending();
  d.recno = r;
  d.at_eof = false;
  d.at_bof = false;
  d.was_found = false;
  d.pos.reset();
  d.pending_append = !d.shared();
  d.keys_pending = true;
  return true;
}

bool Table::lockRecord(uint32_t recno) {
  Impl& d = *impl_;
  // A lock already held returns true without touching the file.
  if (d.locks.count(recno)) return true;
  if (d.shared()) {
    if (!d.file.tryLock(dbf::kRecordLock + recno, 1, LockKind::Exclusive)) return false;
    // The record may have changed since it was read: read it again under the lock.
    if (recno == d.recno && !d.at_eof && !d.changed && !d.pending_append && !d.keys_pending) {
      // The record is reloaded only when nothing is pending, so assigned values are never lost.
      // The index position is carried across the reload.
      d.refresh();
      auto keep = d.pos;
      d.load(recno);
      d.pos = keep;
    }
  }
  d.locks.insert(recno);
  return true;
}

void Table::unlockRecord(uint32_t recno) {
  Impl& d = *impl_;
  // Pending changes of the current record are committed while its lock is still held, since
  // writing needs it.
  if (recno == d.recno) d.commit();
  // A record that is not held is a no-op.
  if (!d.locks.erase(recno)) return;
  if (d.shared()) d.file.unlock(dbf::kRecordLock + recno, 1);
}

void Table::unlockAll() {
  Impl& d = *impl_;
  d.commit();
  if (d.shared())
    for (uint32_t l : d.locks) d.file.unlock(dbf::kRecordLock + l, 1);
  d.locks.clear();
}

void Table::setFilter(Filter predicate, std::string description) {
  impl_->setFilter(std::move(predicate), std::move(description));
}
void Table::clearFilter() { impl_->clearFilter(); }

const std::string& Table::filterText() const { return impl_->filter_text; }
bool Table::hasFilter() const { return static_cast<bool>(impl_->filter); }
const Table::Filter& Table::filter() const { return impl_->filter; }

std::vector<TagInfo> Table::tags() const { return impl_->bag ? impl_->bag->tags() : std::vector<TagInfo>{}; }
bool Table::hasBag() const { return static_cast<bool>(impl_->bag); }
bool Table::bagStale() const { return impl_->bag && impl_->bag_stale; }
std::filesystem::path Table::bagPath() const { return impl_->bag ? impl_->bag->path() : std::filesystem::path(); }

// Needs exclusive mode. Attaches or creates the structural bag and sets the table's structural-bag
// flag at byte 28 when this bag is that companion. It then builds the tag from a scan of all
// records and flushes with a stamp that stays dirty while this object has written or the bag was
// stale.
void Table::createTag(std::string_view name, std::string_view expression, bool unique) {
  Impl& d = *impl_;
  if (d.shared()) throw Error(Error::Code::Usage, d.alias + ": tags are created on an exclusively opened table");
  d.commit();
  if (!d.bag) {
    std::filesystem::path cdx = companion(d.path, ".CDX");
    if (fileExists(cdx)) {
      d.attachBag(d.openBag(cdx));
    } else {
      d.bag = CdxBag::create(cdx, d.layout);
      d.bag->setStamp(d.count(), d.wrote);
    }
  }
  // Only the companion bag sets the flag; a bag attached from another path through setIndex does
  // not.
  if (!(d.header.flags & dbf::kFlagStructuralCdx) && d.bag->path() == companion(d.path, ".CDX")) {
    d.header.flags |= dbf::kFlagStructuralCdx;
    d.file.writeAt(28, &d.header.flags, 1);
  }
  d.bagChanged();
  d.bag->addTag(name, expression, unique, d.scanner());
  d.tag_count = static_cast<int>(d.bag->tags().size());
  d.bag->setStamp(d.count(), d.wrote || d.bag_stale);
  d.bag->flush();
  d.placeInOrder();
}

void Table::setIndex(const std::filesystem::path& cdx) {
  Impl& d = *impl_;
  d.commit();
  // The previous bag is stamped, flushed and closed before the new one is opened.
  d.closeBag();
  d.attachBag(d.openBag(cdx));
}

void Table::closeIndex() {
  impl_->commit();
  impl_->closeBag();
}

void Table::setOrder(std::string_view tag) {
  Impl& d = *impl_;
  d.commit();
  // An empty tag name returns to record-number order.
  if (tag.empty()) {
    d.order = -1;
    d.order_name.clear();
    d.pos.reset();
    return;
  }
  int t = d.bag ? d.bag->tagIndex(tag) : -1;
  if (t < 0) throw Error(Error::Code::Usage, d.alias + ": no index tag " + std::string(tag));
  d.order = t;
  // The stored name is upper-cased whatever case the caller passed.
  d.order_name = upperAscii(tag);
  d.placeInOrder();
}

const std::string& Table::order() const { return impl_->order_name; }

std::string Table::evalKey(std::string_view expression) const {
  // Compiles the expression afresh on every call and evaluates it on rec, pending assignments
  // included.
  return KeyExpr::compile(expression, impl_->layout).eval(impl_->rec.data());
}

// Rebuilds every tag from a fresh scan under the exclusive index lock; afterwards the bag is no
// longer stale.
void Table::reindex() {
  Impl& d = *impl_;
  if (!d.bag) throw Error(Error::Code::Usage, d.alias + ": no index bag to rebuild");
  d.commit();
  d.refresh();
  d.bagChanged();
  {
    Impl::IndexLock guard(d, LockKind::Exclusive);
    d.bag->rebuild(d.scanner());
    d.bag->setStamp(d.count(), d.wrote);
    d.bag->flush();
  }
  d.bag_stale = false;
  d.placeInOrder();
}

// For each tag, builds the expected entries from a record scan, sorted by key then record, and
// compares them with what the tag holds. It reports entries out of order, expected keys that are
// missing and entries with no matching record, at most 10 lines per tag plus a count of the rest.
std::vector<std::string> Table::checkIndex() {
  Impl& d = *impl_;
  std::vector<std::string> out;
  if (!d.bag) return out;
  d.commit();
  d.refresh();
  Impl::IndexLock guard(d, LockKind::Shared);
  std::vector<TagInfo> infos = d.bag->tags();
  constexpr size_t kMaxLines = 10;
  for (int t = 0; t < static_cast<int>(infos.size()); ++t) {
    const KeyExpr& expr = d.bag->expr(t);
    const std::string& name = infos[static_cast<size_t>(t)].name;
    std::vector<IndexEntry> expected;
    expected.reserve(d.count());
    d.scanner()([&](uint32_t r, const uint8_t* bytes) { expected.push_back(IndexEntry{expr.eval(bytes), r}); });
    std::stable_sort(expected.begin(), expected.end(), entryLess);
    if (infos[static_cast<size_t>(t)].unique) {
      // Keeps the first entry of each key which, under entryLess, has the lowest record number.
      auto last = std::unique(expected.begin(), expected.end(),
                              [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key; });
      expected.erase(last, expected.end());
    }
    std::vector<IndexEntry> actual;
    actual.reserve(expected.size());
    d.bag->scan(t, [&](const IndexEntry& e) { actual.push_back(e); });
    size_t lines = 0, more = 0;
    auto report = [&](std::string line) {
      if (lines < kMaxLines) {
        out.push_back(name + ": " + line);
        ++lines;
      } else {
        ++more;
      }
    };
    for (size_t i = 1; i < actual.size(); ++i)
      if (!entryLess(actual[i - 1], actual[i]))
        report("entries out of order at record " + std::to_string(actual[i].recno));
    // Order is judged on the tag's own sequence; matching uses a sorted copy, so order faults are
    // not also reported as mismatches.
    std::vector<IndexEntry> sorted_actual = actual;
    std::sort(sorted_actual.begin(), sorted_actual.end(), entryLess);
    size_t i = 0, j = 0;
    // A merge of two sorted lists in which the smaller side is unmatched. For expected (A,1),(B,2)
    // against actual (A,1),(C,2): A matches, B is missing, and C does not match.
    while (i < expected.size() || j < sorted_actual.size()) {
      if (j >= sorted_actual.size() || (i < expected.size() && entryLess(expected[i], sorted_actual[j]))) {
        report("record " + std::to_string(expected[i].recno) + " key " + showKey(expected[i].key) + " is missing");
        ++i;
      } else if (i >= expected.size() || entryLess(sorted_actual[j], expected[i])) {
        report("entry " + showKey(sorted_actual[j].key) + " for record " + std::to_string(sorted_actual[j].recno) +
               " does not match the table");
        ++j;
      } else {
        ++i;
        ++j;
      }
    }
    if (more > 0) out.push_back(name + ": " + std::to_string(more) + " more differences");
  }
  return out;
}

// Opens the source shared under a fixed alias with its index closed, so records come in number
// order, and pairs fields by name. Fields of the same type, length and decimals (memos excepted)
// are copied as bytes. The rest go through getRaw and setString, and a value that does not convert
// leaves the field blank.
void Table::appendFrom(const std::filesystem::path& other_path) {
  Impl& d = *impl_;
  d.commit();
  std::unique_ptr<Table> other = Table::open(other_path, OpenMode::Shared, "APPENDFROMSOURCE");
  other->closeIndex();
  const RecordLayout& src = other->impl_->layout;
  struct Pair {
    const FieldSlot* to;
    const FieldSlot* from;
    bool raw_copy;
  };
  std::vector<Pair> pairs;
  for (const FieldSlot& to : d.layout.fields) {
    int i = src.find(to.def.name);
    if (i < 0) continue;
    const FieldSlot& from = src.fields[static_cast<size_t>(i)];
    bool same = from.def.type == to.def.type && from.def.length == to.def.length &&
                from.def.decimals == to.def.decimals && to.def.type != 'M';
    pairs.push_back(Pair{&to, &from, same});
  }
  for (other->goTop(); !other->eof(); other->skip(1)) {
    // Another appender holding the lock stops the copy with Busy, and records already copied stay.
    if (!appendBlank()) throw Error(Error::Code::Busy, d.alias + ": the append lock is held by another process");
    const Impl& o = *other->impl_;
    for (const Pair& p : pairs) {
      if (p.raw_copy) {
        std::memcpy(d.rec.data() + p.to->offset, o.rec.data() + p.from->offset, p.to->def.length);
        continue;
      }
      std::string value = other->getRaw(p.from->def.name);
      if (p.from->def.type != 'M') value = std::string(trimRight(value));
      // N-to-N values are trimmed on both sides so setString parses the number.
      if (p.to->def.type == 'N' && p.from->def.type == 'N') value = std::string(trimBlanks(value));
      try {
        setString(p.to->def.name, value);
      } catch (const Error& e) {
        if (e.code() != Error::Code::Usage) throw;  // a value that does not convert stays empty
      }
    }
    // The source's deletion mark is carried over as the first record byte.
    d.rec[0] = o.rec[0];
    d.changed = true;
    // Each record is committed at once, writing it and its keys.
    d.commit();
  }
  other->close();
}

}  // namespace postkeep::xbase
