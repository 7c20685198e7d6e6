/*
 * Wraps the OS file as the index's page store, with a logical size that open() reads from disk,
 * create() and close() reset to zero, and write() and grow() only raise. grow() hands out
 * page-aligned space without touching the file, so contains() accepts those pages before any write
 * reaches them.
 */
#include "xbase/cdx_page.h"

#include <string>

#include "xbase/cdx_format.h"
#include "xbase/error.h"

namespace postkeep::xbase::cdx {

void PageFile::open(const std::filesystem::path& path, bool read_only) {
  file_ = File(path, File::Create::No, read_only ? File::Access::ReadOnly : File::Access::ReadWrite);
  refreshSize();
}

void PageFile::create(const std::filesystem::path& path) {
  file_ = File(path, File::Create::Truncate);
  size_ = 0;
}

void PageFile::close() noexcept {
  file_.close();
  size_ = 0;
}

void PageFile::refreshSize() { size_ = file_.size(); }

bool PageFile::contains(uint64_t offset, size_t bytes) const {
  // Both alignment and end are checked, so an offset in the middle of a page fails even when it
  // lies inside the file.
  return offset % kPageSize == 0 && offset + bytes <= size_;
}

void PageFile::read(uint64_t offset, uint8_t* buf, size_t bytes) const {
  if (file_.readAt(offset, buf, bytes) != bytes)
    throw Error(Error::Code::Corrupt,
                "index file ends before offset " + std::to_string(offset + bytes) + " (truncated)");
}

void PageFile::write(uint64_t offset, const uint8_t* buf, size_t bytes) {
  if (readOnly()) throw Error(Error::Code::Usage, "the index is open read-only");
  file_.writeAt(offset, buf, bytes);
  if (offset + bytes > size_) size_ = offset + bytes;
}

uint32_t PageFile::grow(uint32_t pages) {
  if (readOnly()) throw Error(Error::Code::Usage, "the index is open read-only");
  // Rounds the logical end up to a page boundary; with 512-byte pages a size of 1000 gives offset
  // 1024.
  const uint64_t offset = (size_ + kPageSize - 1) / kPageSize * kPageSize;
  // The new end must stay below kNone, so every page offset fits a uint32_t and none equals the
  // no-page sentinel.
  if (offset + uint64_t{pages} * kPageSize >= kNone)
    throw Error(Error::Code::Io, "index file would exceed 4 GB");
  size_ = offset + uint64_t{pages} * kPageSize;
  return static_cast<uint32_t>(offset);
}

}  // namespace postkeep::xbase::cdx
