// The FoxPro memo file (.FPT). Integers are big-endian.
//
//   header, 512 bytes: 0-3 next free block, 4-5 zero, 6-7 block size (64
//   when we create the file), 8-511 zero.
//   memo at block b (file offset b * block size): 0-3 type (1 = text),
//   4-7 length n, 8.. the n bytes; it spans ceil((8 + n) / block size)
//   consecutive blocks, the last one padded with zeros.
//
// A changed memo is written over its old blocks when the new text fits in
// them, else at the end of the file; blocks it leaves are not reused.
// Allocation takes the larger of the header's next free block and the end of
// the file, so blocks written by a process that died before it updated the
// header are never handed out twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "xbase/os_file.h"

namespace postkeep::xbase {

namespace fpt {
inline constexpr size_t kHeaderSize = 512;
inline constexpr uint16_t kDefaultBlockSize = 64;
inline constexpr uint32_t kTypeText = 1;
inline constexpr size_t kBlockHeader = 8;
std::string encodeHeader(uint32_t next_free, uint16_t block_size);
}  // namespace fpt

class MemoFile {
 public:
  // Fpt: the FoxPro memo file above. Dbt: a dBASE memo file, read only:
  // 512-byte blocks (dBASE IV: the block size in header bytes 20-21), a
  // dBASE III memo ending at its first 0x1A byte, a dBASE IV memo starting
  // with FF FF 08 00 and its length (the 8 bytes included, little-endian).
  enum class Format { Fpt, Dbt };

  // Creates an empty memo file; an existing file is an Error(Io).
  static void create(const std::filesystem::path& path, uint16_t block_size = fpt::kDefaultBlockSize);

  // Opens and checks the header (Error(Corrupt) when damaged). In shared
  // mode every allocation re-reads the header under a lock on it.
  MemoFile(const std::filesystem::path& path, bool shared, bool read_only = false, Format format = Format::Fpt);
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  uint16_t blockSize() const { return block_size_; }
  bool writable() const { return format_ == Format::Fpt; }
  uint32_t nextFree() const { return next_free_; }
  const std::filesystem::path& path() const { return file_.path(); }

  // The text of the memo at `block` into `out`; block 0 gives "".
  // Error(Corrupt) for a block outside the file or a length past its end.
  void read(uint32_t block, std::string& out) const;
  std::string read(uint32_t block) const;
  // The same text without a copy: valid until the next call on this object.
  // A walk through the memos in file order reads them through a window of
  // the file mapped into memory (only when not shared: no other writer can
  // then shrink the file under the mapping); other reads use pread.
  std::string_view view(uint32_t block) const;

  // The blocks the memo at `block` spans, after checking it as view() does
  // and its type (0 picture or 1 text); Error(Corrupt) saying what is wrong.
  uint32_t inspect(uint32_t block) const;

  // Writes `text` and returns its block (0 for the empty text, which needs
  // no block). Reuses old_block when the text fits in its blocks.
  uint32_t write(uint32_t old_block, std::string_view text);

  void close();

 private:
  std::string_view viewDbt(uint32_t block) const;
  uint32_t blocksFor(uint64_t length) const;
  uint32_t allocate(uint32_t blocks);
  uint32_t endBlock() const;
  // Bytes [pos, pos + n) from the mapped window, or nullptr when the window
  // does not serve this read.
  const char* mapped(uint64_t pos, uint64_t n, uint64_t file_size, bool walking) const;
  void unmap() const;

  File file_;
  Format format_ = Format::Fpt;
  bool shared_ = false;
  uint16_t block_size_ = fpt::kDefaultBlockSize;
  uint32_t next_free_ = 0;
  std::string scratch_;
  mutable std::string read_buffer_;
  mutable const char* map_ = nullptr;  // window of the file: [map_pos_, map_pos_ + map_len_)
  mutable uint64_t map_pos_ = 0;
  mutable uint64_t map_len_ = 0;
  mutable uint64_t last_end_ = 0;  // end of the previous read, to tell a walk from random reads
};

}  // namespace postkeep::xbase
