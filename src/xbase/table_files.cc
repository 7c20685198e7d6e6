// Table: file names, create, open and close, and the header on disk.
#include <algorithm>
#include <cctype>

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

uint32_t Table::Impl::memoBlock(const uint8_t* bytes, uint32_t r, const FieldSlot& s) const {
  try {
    return dbf::readMemoBlock({reinterpret_cast<const char*>(bytes) + s.offset, s.def.length});
  } catch (const Error& e) {
    throw Error(e.code(), path.string() + ": record " + std::to_string(r) + ": " + e.what());
  }
}

void Table::Impl::refresh() {
  if (!shared()) return;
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

void Table::create(const std::filesystem::path& dbf_path, const std::vector<FieldDef>& defs) {
  std::vector<FieldDef> fields = dbf::normaliseFields(defs);
  dbf::Header header = dbf::makeHeader(fields, Date::today());
  bool memo = header.version == dbf::kVersionMemo;
  std::filesystem::path fpt = companion(dbf_path, ".FPT");
  File file;
  try {
    file = File(dbf_path, File::Create::New);
  } catch (const Error& e) {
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
    file.tryLock(dbf::kOpenLock, 1, LockKind::Exclusive);
    if (memo) MemoFile::create(fpt);
    std::string bytes = dbf::encodeHeader(header);
    bytes.push_back(static_cast<char>(dbf::kEndOfFile));
    file.writeAt(0, bytes.data(), bytes.size());
  } catch (...) {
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
  d.read_only = options.read_only;
  d.path = dbf_path;
  // A reader takes the shared open lock: it shares the table with other
  // readers and shared writers, whose changes it then follows.
  d.mode = d.read_only ? OpenMode::Shared : mode;
  d.alias = alias.empty() ? upperAscii(dbf_path.stem().string()) : upperAscii(alias);
  d.file = File(dbf_path, File::Create::No, d.read_only ? File::Access::ReadOnly : File::Access::ReadWrite);
  if (!d.file.tryLock(dbf::kOpenLock, 1, d.mode == OpenMode::Exclusive ? LockKind::Exclusive : LockKind::Shared))
    throw Error(Error::Code::Busy, dbf_path.string() + " is in use by another process");

  uint64_t size = d.file.size();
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
  d.memo_pending.resize(d.layout.fields.size());
  d.blank(d.rec);
  d.saved = d.rec;

  bool has_memo = std::any_of(d.header.fields.begin(), d.header.fields.end(), [](const FieldDef& f) { return f.type == 'M'; });
  if (has_memo) {
    std::filesystem::path fpt = companion(dbf_path, ".FPT");
    if (!fileExists(fpt)) throw Error(Error::Code::NotFound, "memo file " + fpt.string() + " not found");
    d.memo = std::make_unique<MemoFile>(fpt, d.shared(), d.read_only);
  }
  std::filesystem::path cdx = companion(dbf_path, ".CDX");
  if (options.attach_index && fileExists(cdx)) {
    try {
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

void Table::close() {
  Impl& d = *impl_;
  if (!d.file.isOpen()) return;
  d.link->table = nullptr;  // cursors over this table see it closed from now on
  try {
    d.commit();
  } catch (...) {
    d.clearPending();
    d.closeBag();
    d.file.close();
    throw;
  }
  d.closeBag();
  if (d.wrote) {
    // Only the date: in shared mode the count on disk belongs to the appenders.
    std::string b = dbf::encodeDateAndCount(d.header.last_update, 0);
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

}  // namespace postkeep::xbase
