// The index file itself: positioned reads and writes of whole pages, and the
// file's logical size (pages handed out but not written yet included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "xbase/os_file.h"

namespace postkeep::xbase::cdx {

class PageFile {
 public:
  // Throws Error(NotFound) for a missing file, Error(Io) otherwise.
  void open(const std::filesystem::path& path, bool read_only);
  // Creates the file empty (replacing an existing one).
  void create(const std::filesystem::path& path);
  void close() noexcept;
  bool isOpen() const { return file_.isOpen(); }
  bool readOnly() const { return file_.readOnly(); }
  const std::filesystem::path& path() const { return file_.path(); }

  uint64_t size() const { return size_; }
  uint32_t pageCount() const { return static_cast<uint32_t>(size_ / 512); }
  // Re-reads the size from the file system (another process may have grown it).
  void refreshSize();
  // True when [offset, offset + bytes) is a page-aligned range inside the file.
  bool contains(uint64_t offset, size_t bytes) const;

  // Reads bytes at an offset; Error(Corrupt) when they lie beyond the end.
  void read(uint64_t offset, uint8_t* buf, size_t bytes) const;
  void write(uint64_t offset, const uint8_t* buf, size_t bytes);
  // Appends pages to the logical end; returns the offset of the first.
  uint32_t grow(uint32_t pages);
  // Makes what was written durable.
  void sync() { file_.sync(); }

 private:
  File file_;
  uint64_t size_ = 0;
};

}  // namespace postkeep::xbase::cdx
