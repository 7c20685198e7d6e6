/*
 * Wraps a POSIX file descriptor in File: positioned reads and writes that loop over EINTR and
 * partial transfers, size, truncate, fdatasync and fcntl byte-range locks. Free functions rename,
 * remove and sync folder entries. Every operation that changes the disk first calls injected(),
 * which consults the process-wide g_faults seam installed by setFileFaults and turns a nonzero
 * errno into the same Error a real failure would throw. Failed system calls go through fail(),
 * which captures errno before building the message. A File owns its descriptor: a move hands it
 * over and leaves -1 behind, and the destructor closes it.
 */
#include "xbase/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "xbase/error.h"

namespace postkeep::xbase {
namespace {

#ifdef F_OFD_SETLK
// Open-file-description lock commands when the platform defines them, the classic ones otherwise;
// the three constants let every lock call below stay the same whichever family is chosen.
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kSetLockWait = F_OFD_SETLKW;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kSetLockWait = F_SETLKW;
constexpr int kGetLock = F_GETLK;
#endif

// A plain pointer set by setFileFaults and read by injected(); nullptr lets every operation
// proceed.
FileFaults* g_faults = nullptr;

// Describes the byte range [offset, offset+length) measured from the file's start. The struct is
// zeroed because OFD lock commands need l_pid to be 0. Under fcntl a length of 0 means the range
// runs to the end of the file.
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

// Asks the seam; returns the errno it sets (0: go on).
int injected(FileOp op, const std::filesystem::path& path, uint64_t offset = 0, uint64_t bytes = 0,
             uint64_t size = 0) {
  // Without a seam no FileOpInfo is built, so the normal path costs one pointer test.
  if (!g_faults) return 0;
  return g_faults->before(FileOpInfo{op, path, offset, bytes, size});
}

// Yields 0 when fstat fails. It only supplies the seam's size-before figure, so it must not throw
// ahead of the real operation.
uint64_t sizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

void setFileFaults(FileFaults* faults) { g_faults = faults; }

// Create maps to open flags: New adds O_EXCL, so an existing file fails with EEXIST, and Truncate
// creates or empties the file. The seam is asked only when the call could change the disk, meaning
// creation or opening for writing. A read-only open of an existing file skips it. O_CLOEXEC keeps
// the descriptor out of child processes.
File::File(const std::filesystem::path& path, Create create, Access access)
    : read_only_(access == Access::ReadOnly), path_(path) {
  int flags = (read_only_ ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  if (create == Create::New) flags |= O_CREAT | O_EXCL;
  if (create == Create::Truncate) flags |= O_CREAT | O_TRUNC;
  if (create != Create::No) {
    if (int e = injected(FileOp::Create, path)) throw Error(Error::Code::Io, "cannot create " + path.string(), e);
  } else if (!read_only_) {
    if (int e = injected(FileOp::Open, path)) throw Error(Error::Code::Io, "cannot open " + path.string(), e);
  }
  // open is retried while a signal interrupts it; mode 0644 applies only when the file is created.
  do {
    fd_ = ::open(path.c_str(), flags, 0644);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    int e = errno;
    // ENOENT becomes NotFound only when no creation was asked for. With New or Truncate, a missing
    // folder still reports Io.
    if (e == ENOENT && create == Create::No) throw Error(Error::Code::NotFound, path.string() + " not found", e);
    throw Error(Error::Code::Io, (create == Create::No ? "cannot open " : "cannot create ") + path.string(), e);
  }
}

File::~File() { close(); }

// The source keeps fd -1, so its destructor closes nothing.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), read_only_(other.read_only_), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The self-check stops a self-move from closing the descriptor it would then keep.
    close();
    fd_ = std::exchange(other.fd_, -1);
    read_only_ = other.read_only_;
    path_ = std::move(other.path_);
  }
  return *this;
}

// A closed File has fd -1, so further calls do nothing.
void File::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// errno is copied first because building the message strings may overwrite it.
void File::fail(const char* what) const {
  int e = errno;
  throw Error(Error::Code::Io, std::string(what) + " " + path_.string(), e);
}

uint64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail("cannot read the size of");
  return static_cast<uint64_t>(st.st_size);
}

// pread may return fewer bytes than asked, so each round resumes at offset+done. A return of 0
// means end of file, and only then is the count short. For example, 100 bytes asked at offset 950
// of a 1000-byte file yield 50.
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

// A short read means the file ends before the structure it should hold, so it counts as Corrupt
// rather than Io.
void File::readExact(uint64_t offset, void* buffer, size_t n, const char* what) const {
  if (readAt(offset, buffer, n) != n)
    throw Error(Error::Code::Corrupt, path_.string() + ": " + what + " runs past the end of the file");
}

// Loops until all n bytes are written, resuming after a partial write. fstat for the seam's size
// runs only when a seam is installed.
void File::writeAt(uint64_t offset, const void* data, size_t n) {
  if (read_only_) throw Error(Error::Code::Usage, path_.string() + " is open for reading only");
  if (g_faults) {
    if (int e = injected(FileOp::Write, path_, offset, n, sizeOf(fd_))) {
      // The seam's errno goes into errno, so fail() reports it exactly as it would report a
      // failing system call.
      errno = e;
      fail("cannot write");
    }
  }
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
  if (read_only_) throw Error(Error::Code::Usage, path_.string() + " is open for reading only");
  if (g_faults) {
    // offset carries the new size to the seam, following FileOpInfo's Truncate convention.
    if (int e = injected(FileOp::Truncate, path_, size, 0, sizeOf(fd_))) {
      errno = e;
      fail("cannot change the length of");
    }
  }
  while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    if (errno != EINTR) fail("cannot change the length of");
}

// fdatasync flushes the data and the metadata needed to read it back, such as the size, but not
// timestamps. The seam is asked even for a read-only file.
void File::sync() {
  if (int e = injected(FileOp::Sync, path_)) {
    errno = e;
    fail("cannot sync");
  }
  while (::fdatasync(fd_) != 0)
    if (errno != EINTR) fail("cannot sync");
}

// Returns false when another open holds a conflicting lock; POSIX allows either EACCES or EAGAIN
// for that case. Any other error throws.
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
  // F_SETLKW blocks until the lock is granted; EINTR restarts the wait.
  while (::fcntl(fd_, kSetLockWait, &fl) != 0)
    if (errno != EINTR) fail("cannot lock");
}

void File::unlock(uint64_t offset, uint64_t length) {
  struct flock fl = makeLock(F_UNLCK, offset, length);
  // Under fcntl, unlocking a range that is not held is not an error.
  while (::fcntl(fd_, kSetLock, &fl) != 0)
    if (errno != EINTR) fail("cannot unlock");
}

// F_GETLK overwrites fl with a conflicting lock, or sets l_type to F_UNLCK when the request would
// be granted. Locks held through this same open never conflict with it, so only other opens count.
bool File::lockedByOther(uint64_t offset, uint64_t length, LockKind kind) const {
  struct flock fl = makeLock(kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset, length);
  while (::fcntl(fd_, kGetLock, &fl) != 0)
    if (errno != EINTR) fail("cannot test a lock on");
  return fl.l_type != F_UNLCK;
}

void syncFolder(const std::filesystem::path& folder) {
  // An empty folder, as parent_path gives for a bare file name, means the current directory.
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  if (int e = injected(FileOp::Sync, dir)) throw Error(Error::Code::Io, "cannot sync " + dir.string(), e);
  // The folder is opened read-only with O_DIRECTORY and fsynced, so that its entries (new names,
  // renames) reach the disk.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Error(Error::Code::Io, "cannot open " + dir.string(), errno);
  int rc = ::fsync(fd);
  // errno is kept before close, which could change it.
  int e = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename itself stands.
  if (rc != 0 && e != EINVAL && e != EROFS) throw Error(Error::Code::Io, "cannot sync " + dir.string(), e);
}

void renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The seam sees the old name. std::rename replaces an existing target in one step.
  if (int e = injected(FileOp::Rename, from))
    throw Error(Error::Code::Io, "cannot rename " + from.string() + " to " + to.filename().string(), e);
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw Error(Error::Code::Io, "cannot rename " + from.string() + " to " + to.filename().string(), errno);
  // The new name is in place from here on, which is what callers go by; a
  // folder that cannot be synced only leaves it less certain to survive a
  // power cut.
  try {
    syncFolder(to.parent_path());
  } catch (const Error&) {
  }
}

// A link followed by an unlink gives a rename that will not overwrite: link fails with EEXIST when
// `to` exists. The unlink result is not checked.
void renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (int e = injected(FileOp::Rename, from))
    throw Error(Error::Code::Io, "cannot rename " + from.string() + " to " + to.filename().string(), e);
  // A hard link fails when the name is taken, which a rename would not.
  if (::link(from.c_str(), to.c_str()) != 0)
    throw Error(Error::Code::Io, "cannot rename " + from.string() + " to " + to.filename().string(), errno);
  ::unlink(from.c_str());
  try {
    syncFolder(to.parent_path());
  } catch (const Error&) {
  }
}

void removeFile(const std::filesystem::path& path) {
  if (int e = injected(FileOp::Remove, path)) throw Error(Error::Code::Io, "cannot remove " + path.string(), e);
  // ENOENT counts as success, so removing a file twice is fine.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw Error(Error::Code::Io, "cannot remove " + path.string(), errno);
}

bool fileExists(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload keeps exists from throwing, and any error reads as false.
  return std::filesystem::exists(path, ec);
}

}  // namespace postkeep::xbase
