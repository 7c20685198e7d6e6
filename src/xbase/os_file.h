// An open file of the table engine: positioned reads and writes that either
// complete or throw Error(Io), and byte-range locks shared with other
// processes.
//
// The lock calls are the one place that knows the operating system's lock
// primitive: POSIX open-file-description locks (fcntl F_OFD_SETLK, falling
// back to classic F_SETLK where the system lacks them). A LockFileEx version
// for Windows slots in behind the same four calls. Open-file-description
// locks belong to the open file, not to the process, so two opens of one
// table inside a process exclude each other the way two processes do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace postkeep::xbase {

enum class LockKind { Shared, Exclusive };

class File {
 public:
  enum class Create { No, New };  // New: the file must not exist yet

  File() = default;
  // Opens read-write. Throws Error(NotFound) when missing (and Create::No),
  // Error(Io) otherwise (an existing file with Create::New included).
  File(const std::filesystem::path& path, Create create);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void close();

  uint64_t size() const;
  // Reads up to n bytes at offset; returns the bytes read (fewer at end of file).
  size_t readAt(uint64_t offset, void* buffer, size_t n) const;
  // Reads exactly n bytes or throws Error(Corrupt) naming `what`.
  void readExact(uint64_t offset, void* buffer, size_t n, const char* what) const;
  void writeAt(uint64_t offset, const void* data, size_t n);
  void truncate(uint64_t size);

  // Byte-range locks (advisory). tryLock does not wait; lock waits.
  bool tryLock(uint64_t offset, uint64_t length, LockKind kind);
  void lock(uint64_t offset, uint64_t length, LockKind kind);
  void unlock(uint64_t offset, uint64_t length);
  // Whether another open file holds a lock that conflicts with `kind`.
  bool lockedByOther(uint64_t offset, uint64_t length, LockKind kind) const;

 private:
  [[noreturn]] void fail(const char* what) const;
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace postkeep::xbase
