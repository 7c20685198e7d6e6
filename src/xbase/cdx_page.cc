#include "xbase/cdx_page.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "xbase/cdx_format.h"
#include "xbase/error.h"

namespace postkeep::xbase::cdx {

namespace {

[[noreturn]] void ioError(const std::string& what, int err) {
  throw Error(err == ENOENT ? Error::Code::NotFound : Error::Code::Io, what + ": " + std::strerror(err), err);
}

}  // namespace

PageFile::~PageFile() { close(); }

void PageFile::open(const std::filesystem::path& path, bool read_only) {
  close();
  fd_ = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) ioError("cannot open " + path.string(), errno);
  read_only_ = read_only;
  refreshSize();
}

void PageFile::create(const std::filesystem::path& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) ioError("cannot create " + path.string(), errno);
  read_only_ = false;
  size_ = 0;
}

void PageFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

void PageFile::refreshSize() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) ioError("cannot read the size of an index file", errno);
  size_ = static_cast<uint64_t>(st.st_size);
}

bool PageFile::contains(uint64_t offset, size_t bytes) const {
  return offset % kPageSize == 0 && offset + bytes <= size_;
}

void PageFile::read(uint64_t offset, uint8_t* buf, size_t bytes) const {
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pread(fd_, buf + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ioError("cannot read an index file", errno);
    }
    if (n == 0)
      throw Error(Error::Code::Corrupt,
                  "index file ends before offset " + std::to_string(offset + bytes) + " (truncated)");
    done += static_cast<size_t>(n);
  }
}

void PageFile::write(uint64_t offset, const uint8_t* buf, size_t bytes) {
  if (read_only_) throw Error(Error::Code::Usage, "the index is open read-only");
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = ::pwrite(fd_, buf + done, bytes - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ioError("cannot write an index file", errno);
    }
    done += static_cast<size_t>(n);
  }
  if (offset + bytes > size_) size_ = offset + bytes;
}

uint32_t PageFile::grow(uint32_t pages) {
  if (read_only_) throw Error(Error::Code::Usage, "the index is open read-only");
  const uint64_t offset = (size_ + kPageSize - 1) / kPageSize * kPageSize;
  if (offset + uint64_t{pages} * kPageSize >= kNone)
    throw Error(Error::Code::Io, "index file would exceed 4 GB");
  size_ = offset + uint64_t{pages} * kPageSize;
  return static_cast<uint32_t>(offset);
}

}  // namespace postkeep::xbase::cdx
