// Table: file names, create, open and close, and the header on disk.
#include <algorithm>
#include <cctype>
#include <exception>

#include "xbase/bytes.h"
#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace postkeep::xbase {

std::filesystem::path companion(const std::filesystem::path& dbf, std::string_view upper_ext) {
  std::string ext = dbf.extension().string();
  bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
  std::string want(upper_ext);
  if (lower)
    for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::filesystem::path preferred = dbf;
  preferred.replace_extension(want);
  if (fileExists(preferred)) return preferred;
  std::filesystem::path other = dbf;
  std::string other_ext(upper_ext);
  if (!lower)
    for (char& c : other_ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  other.replace_extension(other_ext);
  if (fileExists(other)) return other;
  return preferred;
}

std::filesystem::path structuralBagPath(const std::filesystem::path& dbf) { return companion(dbf, ".CDX"); }

namespace {

// The header's bytes (as many as its length field asks for, or the file has).
std::string headerBytes(const File& file, uint64_t size) {
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(size, dbf::kFixedHeader)), '\0');
  file.readAt(0, bytes.data(), bytes.size());
  if (bytes.size() == dbf::kFixedHeader) {
    uint16_t header_length = getLe16(reinterpret_cast<const uint8_t*>(bytes.data()) + 8);
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, header_length));
    if (want > bytes.size()) {
      bytes.resize(want);
      file.readAt(0, bytes.data(), bytes.size());
    }
  }
  return bytes;
}

}  // namespace

uint32_t Table::Impl::memoBlock(const uint8_t* bytes, uint32_t r, const FieldSlot& s) const {
  try {
    return dbf::readMemoBlock({reinterpret_cast<const char*>(bytes) + s.offset, s.def.length});
  } catch (const Error& e) {
    throw Error(e.code(), path.string() + ": record " + std::to_string(r) + ": " + e.what());
  }
}

void Table::Impl::refresh() {
  // While this table appends, it holds the append lock: the count is its own.
  if (!shared() || pending_append) return;
  uint8_t b[4];
  file.readExact(4, b, sizeof b, "table header");
  uint32_t disk = getLe32(b);
  if (disk != header.record_count) {
    uint64_t needed = uint64_t{header.header_length} + uint64_t{disk} * header.record_length;
    if (needed > file.size())
      throw Error(Error::Code::Corrupt, path.string() + ": record count runs past the end of the file");
    header.record_count = disk;
    ++changes;
  }
  ahead.forget();
}

void Table::Impl::writeDateAndCount(uint32_t disk_count) {
  std::string b = dbf::encodeDateAndCount(header.last_update, disk_count);
  file.writeAt(1, b.data(), b.size());
}

void Table::Impl::writeNewRecord(uint32_t r, const uint8_t* bytes) {
  std::vector<uint8_t> buf(bytes, bytes + header.record_length);
  buf.push_back(dbf::kEndOfFile);
  file.writeAt(offsetOf(r), buf.data(), buf.size());
  writeDateAndCount(r);
  noteWritten(r, bytes);
}

// ---------------------------------------------------------------------------

Table::Table() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

Table::~Table() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; close() explicitly to see failures.
  }
}

// The memo file comes first, then the table, written whole under a
// temporary name and renamed into place: a table never shows half written
// or without its memo file, whenever the process dies. An empty memo file
// without its table (a create broken off) is taken over.
void Table::create(const std::filesystem::path& dbf_path, const std::vector<FieldDef>& defs) {
  std::vector<FieldDef> fields = dbf::normaliseFields(defs);
  dbf::Header header = dbf::makeHeader(fields, Date::today());
  bool memo = header.version == dbf::kVersionMemo;
  auto exists_already = [&] {
    bool busy = false;
    try {
      File existing(dbf_path, File::Create::No, File::Access::ReadOnly);
      busy = existing.lockedByOther(dbf::kOpenLock, 1, LockKind::Exclusive);
    } catch (const Error&) {
    }
    if (busy) return Error(Error::Code::Busy, dbf_path.string() + " is in use by another process");
    return Error(Error::Code::Io, dbf_path.string() + " exists already", EEXIST);
  };
  if (fileExists(dbf_path)) throw exists_already();
  std::filesystem::path fpt = companion(dbf_path, ".FPT");
  bool made_memo = false;
  if (memo) {
    if (fileExists(fpt)) {
      std::error_code ec;
      if (std::filesystem::file_size(fpt, ec) > fpt::kHeaderSize || ec)
        throw Error(Error::Code::Io, "memo file " + fpt.string() + " exists already without its table");
      removeFile(fpt);
    }
    MemoFile::create(fpt);
    made_memo = true;
  }
  std::filesystem::path temp = dbf_path;
  temp += ".tmp";
  try {
    File file(temp, File::Create::Truncate);
    std::string bytes = dbf::encodeHeader(header);
    bytes.push_back(static_cast<char>(dbf::kEndOfFile));
    file.writeAt(0, bytes.data(), bytes.size());
    file.sync();
    file.close();
    try {
      renameNew(temp, dbf_path);
    } catch (const Error& e) {
      if (e.sysErrno() == EEXIST) throw exists_already();
      throw;
    }
  } catch (...) {
    try {
      removeFile(temp);
      if (made_memo && !fileExists(dbf_path)) removeFile(fpt);
    } catch (const Error&) {
    }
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
  d.read_only = options.read_only;
  d.path = dbf_path;
  // A reader takes the shared open lock: it shares the table with other
  // readers and shared writers, whose changes it then follows.
  d.mode = d.read_only ? OpenMode::Shared : mode;
  d.alias = alias.empty() ? upperAscii(dbf_path.stem().string()) : upperAscii(alias);
  d.file = File(dbf_path, File::Create::No, d.read_only ? File::Access::ReadOnly : File::Access::ReadWrite);
  if (!d.file.tryLock(dbf::kOpenLock, 1, d.mode == OpenMode::Exclusive ? LockKind::Exclusive : LockKind::Shared))
    throw Error(Error::Code::Busy, dbf_path.string() + " is in use by another process");

  // The header before the length: a shared writer makes the file longer
  // before it counts the new record.
  const std::string header = headerBytes(d.file, d.file.size());
  const uint64_t size = d.file.size();
  d.header = dbf::parseHeader(header, size, dbf_path.string());
  if (d.header.file_records > uint64_t{d.header.record_count} + 1) {
    // More than an append that did not finish: the count is damaged, and a
    // writer would write over the records past it.
    std::string problem = dbf_path.string() + ": the header counts " + std::to_string(d.header.record_count) +
                          " records but the file holds " + std::to_string(d.header.file_records) +
                          "; the count is damaged (dbf reindex restores it from the file)";
    if (!d.read_only) throw Error(Error::Code::Corrupt, problem);
    d.count_problem = std::move(problem);
  }
  d.layout = RecordLayout::fromFields(d.header.fields);
  d.memo_pending.resize(d.layout.fields.size());
  d.blank(d.rec);
  d.saved = d.rec;

  bool has_memo = std::any_of(d.header.fields.begin(), d.header.fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
  if (has_memo) {
    std::filesystem::path fpt = companion(dbf_path, ".FPT"), dbt = companion(dbf_path, ".DBT");
    dbf::MemoFormat format = d.header.memo;
    if (format == dbf::MemoFormat::Either) format = !fileExists(fpt) && fileExists(dbt) ? dbf::MemoFormat::Dbt : dbf::MemoFormat::Fpt;
    const std::filesystem::path& memo = format == dbf::MemoFormat::Dbt ? dbt : fpt;
    if (!fileExists(memo)) throw Error(Error::Code::NotFound, "memo file " + memo.string() + " not found");
    d.memo = std::make_unique<MemoFile>(memo, d.shared(), d.read_only,
                                        format == dbf::MemoFormat::Dbt ? MemoFile::Format::Dbt : MemoFile::Format::Fpt);
  }
  std::filesystem::path cdx = companion(dbf_path, ".CDX");
  if (options.attach_index && fileExists(cdx)) {
    try {
      // A reader leaves a bag that a writer did not finish unattached: it
      // matches nothing until the next writable open rebuilds it.
      if (d.read_only && d.staleOnDisk(CdxBag::readStamp(cdx)))
        d.bag_stale = true;
      else
        d.attachBag(d.openBag(cdx));
    } catch (const Error& e) {
      // A reader sees the table without the bag and can ask why.
      bool bag_fault = e.code() == Error::Code::Corrupt || e.code() == Error::Code::Usage;
      if (!d.read_only || !bag_fault) throw;
      d.bag_problem = e.what();
    }
  }
  d.goTopOrEof();
  d.link->table = &d;
  return t;
}

// Every file is released whatever fails on the way (a full disk, say); the
// first failure is reported after that.
void Table::close() {
  Impl& d = *impl_;
  if (!d.file.isOpen()) return;
  d.link->table = nullptr;  // cursors over this table see it closed from now on
  std::exception_ptr failure;
  auto attempt = [&](auto&& step) {
    try {
      step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  attempt([&] { d.commit(); });
  attempt([&] { d.closeBag(); });
  if (d.wrote && !failure) {
    // Only the date: in shared mode the count on disk belongs to the appenders.
    attempt([&] {
      std::string b = dbf::encodeDateAndCount(d.header.last_update, 0);
      d.file.writeAt(1, b.data(), 3);
    });
  }
  if (d.memo) d.memo->close();
  d.clearPending();
  d.locks.clear();
  d.holds_append_lock = false;
  d.file.close();  // releases every lock of this open
  if (failure) std::rethrow_exception(failure);
}

std::pair<uint32_t, uint32_t> Table::restoreRecordCount(const std::filesystem::path& dbf_path) {
  File file(dbf_path, File::Create::No);
  if (!file.tryLock(dbf::kOpenLock, 1, LockKind::Exclusive))
    throw Error(Error::Code::Busy, dbf_path.string() + " is in use by another process");
  const std::string header = headerBytes(file, file.size());
  const uint64_t size = file.size();
  dbf::Header h = dbf::parseHeader(header, size, dbf_path.string(), true);
  const uint32_t old_count = h.record_count;
  const uint32_t in_file = static_cast<uint32_t>(std::min<uint64_t>(h.file_records, 0xFFFFFFFFu));
  if (in_file == old_count) return {old_count, old_count};
  // The records past the old count must look like records: a deletion flag,
  // numbers, dates and memo references where the fields say.
  const RecordLayout layout = RecordLayout::fromFields(h.fields);
  std::vector<uint8_t> rec(h.record_length);
  for (uint32_t r = old_count + 1; r <= in_file; ++r) {
    file.readExact(uint64_t{h.header_length} + uint64_t{r - 1} * h.record_length, rec.data(), rec.size(), "record");
    std::string wrong;
    if (rec[0] != static_cast<uint8_t>(dbf::kLive) && rec[0] != static_cast<uint8_t>(dbf::kDeleted)) wrong = "deletion flag";
    for (const FieldSlot& s : layout.fields) {
      if (!wrong.empty()) break;
      if (!dbf::plausibleValue(s.def, {reinterpret_cast<const char*>(rec.data()) + s.offset, s.def.length}))
        wrong = "field " + s.def.name;
    }
    if (!wrong.empty())
      throw Error(Error::Code::Corrupt, dbf_path.string() + ": record " + std::to_string(r) +
                                            " past the count does not look like a record (" + wrong +
                                            "); the count is left at " + std::to_string(old_count));
  }
  std::string b = dbf::encodeDateAndCount(Date::today(), in_file);
  file.writeAt(1, b.data(), b.size());
  file.sync();
  return {old_count, in_file};
}

std::shared_ptr<detail::TableLink> Table::readerLink() const { return impl_->link; }

const std::filesystem::path& Table::path() const { return impl_->path; }
const std::string& Table::alias() const { return impl_->alias; }
OpenMode Table::mode() const { return impl_->mode; }
const std::vector<FieldDef>& Table::fields() const { return impl_->header.fields; }
uint8_t Table::versionByte() const { return impl_->header.version; }
const std::string& Table::countProblem() const { return impl_->count_problem; }
uint64_t Table::recordsInFile() const { return impl_->header.file_records; }
uint8_t Table::tableFlags() const { return impl_->header.flags; }
Date Table::lastUpdate() const { return impl_->header.last_update; }

}  // namespace postkeep::xbase
