#include "xbase/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "xbase/error.h"

namespace postkeep::xbase {
namespace {

#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kSetLockWait = F_OFD_SETLKW;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kSetLockWait = F_SETLKW;
constexpr int kGetLock = F_GETLK;
#endif

struct flock makeLock(short type, uint64_t offset, uint64_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return fl;
}

}  // namespace

File::File(const std::filesystem::path& path, Create create) : path_(path) {
  int flags = O_RDWR | O_CLOEXEC;
  if (create == Create::New) flags |= O_CREAT | O_EXCL;
  do {
    fd_ = ::open(path.c_str(), flags, 0644);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    int e = errno;
    if (e == ENOENT && create == Create::No)
      throw Error(Error::Code::NotFound, path.string() + " not found", e);
    throw Error(Error::Code::Io, "cannot open " + path.string() + ": " + std::strerror(e), e);
  }
}

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void File::fail(const char* what) const {
  int e = errno;
  throw Error(Error::Code::Io, std::string(what) + " " + path_.string() + ": " + std::strerror(e), e);
}

uint64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail("cannot stat");
  return static_cast<uint64_t>(st.st_size);
}

size_t File::readAt(uint64_t offset, void* buffer, size_t n) const {
  size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n) {
    ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("cannot read");
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

void File::readExact(uint64_t offset, void* buffer, size_t n, const char* what) const {
  if (readAt(offset, buffer, n) != n)
    throw Error(Error::Code::Corrupt, path_.string() + ": " + what + " runs past the end of the file");
}

void File::writeAt(uint64_t offset, const void* data, size_t n) {
  size_t done = 0;
  const auto* in = static_cast<const char*>(data);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("cannot write");
    }
    done += static_cast<size_t>(r);
  }
}

void File::truncate(uint64_t size) {
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    if (errno != EINTR) fail("cannot truncate");
}

bool File::tryLock(uint64_t offset, uint64_t length, LockKind kind) {
  struct flock fl = makeLock(kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset, length);
  while (::fcntl(fd_, kSetLock, &fl) != 0) {
    if (errno == EINTR) continue;
    if (errno == EACCES || errno == EAGAIN) return false;
    fail("cannot lock");
  }
  return true;
}

void File::lock(uint64_t offset, uint64_t length, LockKind kind) {
  struct flock fl = makeLock(kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset, length);
  while (::fcntl(fd_, kSetLockWait, &fl) != 0)
    if (errno != EINTR) fail("cannot lock");
}

void File::unlock(uint64_t offset, uint64_t length) {
  struct flock fl = makeLock(F_UNLCK, offset, length);
  while (::fcntl(fd_, kSetLock, &fl) != 0)
    if (errno != EINTR) fail("cannot unlock");
}

bool File::lockedByOther(uint64_t offset, uint64_t length, LockKind kind) const {
  struct flock fl = makeLock(kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset, length);
  while (::fcntl(fd_, kGetLock, &fl) != 0)
    if (errno != EINTR) fail("cannot test lock on");
  return fl.l_type != F_UNLCK;
}

}  // namespace postkeep::xbase
