// The engine's one way to the disk: an open file with positioned reads and
// writes that either complete or throw Error(Io), byte-range locks shared
// with other processes, and the operations on names (rename, remove) that
// atomic replacement needs.
//
// The lock calls are the one place that knows the operating system's lock
// primitive: POSIX open-file-description locks (fcntl F_OFD_SETLK, falling
// back to classic F_SETLK where the system lacks them). A LockFileEx version
// for Windows slots in behind the same four calls. Open-file-description
// locks belong to the open file, not to the process, so two opens of one
// table inside a process exclude each other the way two processes do.
//
// Every operation that changes the disk first asks the installed FileFaults
// (none by default). Tests make it fail there: a full disk, an I/O error, or
// a process killed at that point (every later operation failing as well
// leaves the disk exactly as the kill would).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace postkeep::xbase {

enum class LockKind { Shared, Exclusive };

// An operation that changes the disk, as the fault seam sees it.
// Open: an existing file opened for writing (it changes nothing yet; a
// seam can refuse it as a read-only file would be refused).
enum class FileOp { Create, Write, Truncate, Sync, Rename, Remove, Open };

struct FileOpInfo {
  FileOp op;
  const std::filesystem::path& path;  // the file (Rename: the old name)
  uint64_t offset = 0;                // Write: where; Truncate: the new size
  uint64_t bytes = 0;                 // Write: how many
  uint64_t size = 0;                  // Write, Truncate: the file's size before
};

class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // 0 lets the operation run; an errno value makes it fail with that error
  // before it touches the disk.
  virtual int before(const FileOpInfo& op) = 0;
};

// Installs the seam for the whole process (nullptr: none). For tests.
void setFileFaults(FileFaults* faults);

class File {
 public:
  enum class Create { No, New, Truncate };  // New: must not exist; Truncate: made or emptied
  enum class Access { ReadWrite, ReadOnly };

  File() = default;
  // Throws Error(NotFound) when missing (and Create::No), Error(Io)
  // otherwise (an existing file with Create::New included).
  File(const std::filesystem::path& path, Create create, Access access = Access::ReadWrite);
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  bool readOnly() const { return read_only_; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  void close() noexcept;

  uint64_t size() const;
  // Reads up to n bytes at offset; returns the bytes read (fewer at end of file).
  size_t readAt(uint64_t offset, void* buffer, size_t n) const;
  // Reads exactly n bytes or throws Error(Corrupt) naming `what`.
  void readExact(uint64_t offset, void* buffer, size_t n, const char* what) const;
  void writeAt(uint64_t offset, const void* data, size_t n);
  void truncate(uint64_t size);
  // Makes what was written durable (fdatasync).
  void sync();

  // Byte-range locks (advisory). tryLock does not wait; lock waits. A
  // read-only file takes shared locks only.
  bool tryLock(uint64_t offset, uint64_t length, LockKind kind);
  void lock(uint64_t offset, uint64_t length, LockKind kind);
  void unlock(uint64_t offset, uint64_t length);
  // Whether another open file holds a lock that conflicts with `kind`.
  bool lockedByOther(uint64_t offset, uint64_t length, LockKind kind) const;

 private:
  [[noreturn]] void fail(const char* what) const;
  int fd_ = -1;
  bool read_only_ = false;
  std::filesystem::path path_;
};

// Gives `from` the name `to`, replacing a file of that name in one step, and
// makes the change durable where the folder can be synced. Throws Error(Io)
// when the rename itself fails (nothing changed then).
void renameFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Gives `from` the name `to` only when no file has that name yet (Error(Io)
// with EEXIST otherwise, and nothing changed).
void renameNew(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file; a missing one is fine. Throws Error(Io).
void removeFile(const std::filesystem::path& path);
// Makes the names in a folder durable (after a rename or a new file).
void syncFolder(const std::filesystem::path& folder);
// Whether the file exists (false also when it cannot be asked).
bool fileExists(const std::filesystem::path& path);

}  // namespace postkeep::xbase
