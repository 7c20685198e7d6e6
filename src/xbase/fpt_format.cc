/*
 * Reads and writes memo texts kept outside the table, in FoxPro .FPT files and, read only, in
 * dBASE .DBT files. An FPT file starts with a big-endian header holding the next free block and
 * the block size. Each memo starts on a block boundary with a header giving its type and byte
 * length. Reads return a view that stays valid only until the next read, because it points into
 * either the shared read buffer or a mapped window. An exclusive owner maps windows of the file
 * while it walks forward through memos; shared openers always read through pread. Writes put the
 * memo back in its old blocks when it fits, and otherwise add blocks at the end. A shared writer
 * locks the header's next-free bytes and rereads them while it does so.
 */
#include "xbase/fpt_format.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "xbase/bytes.h"
#include "xbase/error.h"

namespace postkeep::xbase {
namespace {

[[noreturn]] void corrupt(const std::filesystem::path& path, const std::string& what) {
  throw Error(Error::Code::Corrupt, path.string() + ": " + what);
}

// Rounds up, so a block size at least as large as the header gives block 1. Smaller blocks give
// the first block past the header.
uint32_t firstBlock(uint16_t block_size) {
  return static_cast<uint32_t>((fpt::kHeaderSize + block_size - 1) / block_size);
}

// Size of the mapped window for walks through the memo file.
constexpr uint64_t kWindow = 8u << 20;

// Bytes of the header's next-free field, locked while a shared writer allocates.
constexpr uint64_t kAllocLockOffset = 0;
constexpr uint64_t kAllocLockLength = 4;

}  // namespace

// Puts the next free block at byte 0 and the block size at byte 6, both big-endian, and leaves all
// other header bytes zero.
std::string fpt::encodeHeader(uint32_t next_free, uint16_t block_size) {
  std::string out(kHeaderSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  putBe32(p, next_free);
  putBe16(p + 6, block_size);
  return out;
}

void MemoFile::create(const std::filesystem::path& path, uint16_t block_size) {
  File f(path, File::Create::New);
  std::string header = fpt::encodeHeader(firstBlock(block_size), block_size);
  f.writeAt(0, header.data(), header.size());
  // The header area up to the first block belongs to the header.
  uint64_t first = uint64_t{firstBlock(block_size)} * block_size;
  // Extends the file to the first block boundary, so that endBlock() agrees with the next free
  // block in the header.
  if (first > header.size()) f.truncate(first);
}

// A .DBT file is always opened read only, whatever the caller asks for.
MemoFile::MemoFile(const std::filesystem::path& path, bool shared, bool read_only, Format format)
    : file_(path, File::Create::No, read_only || format == Format::Dbt ? File::Access::ReadOnly : File::Access::ReadWrite),
      format_(format),
      shared_(shared) {
  if (format == Format::Dbt) {
    uint8_t h[22];
    if (file_.readAt(0, h, sizeof h) != sizeof h || file_.size() < 512) corrupt(path, "truncated memo file header");
    const uint16_t size = getLe16(h + 20);
    // A size that is not a positive multiple of 64, or a nonzero byte 16, falls back to 512. So a
    // stored 1024 is used as it stands, while 100 gives 512.
    block_size_ = h[16] == 0 && size >= 64 && size % 64 == 0 ? size : 512;  // dBASE IV keeps its block size there
    next_free_ = getLe32(h);
    return;
  }
  uint8_t h[8];
  if (file_.readAt(0, h, sizeof h) != sizeof h || file_.size() < fpt::kHeaderSize)
    corrupt(path, "truncated memo file header");
  block_size_ = getBe16(h + 6);
  if (block_size_ == 0) corrupt(path, "memo block size 0");
  next_free_ = getBe32(h);
  // Only a writer depends on the next free block; a reader goes on and finds
  // out memo by memo what else is wrong.
  if (!file_.readOnly() && next_free_ < firstBlock(block_size_))
    corrupt(path, "next free memo block lies inside the header");
}

// Counts the block header together with the text and rounds up. Text that fills a block less its
// header takes one block; one byte more takes two.
uint32_t MemoFile::blocksFor(uint64_t length) const {
  return static_cast<uint32_t>((fpt::kBlockHeader + length + block_size_ - 1) / block_size_);
}

// A partly filled last block counts as used, so an allocation never starts inside bytes already
// written. The result is capped at 32 bits.
uint32_t MemoFile::endBlock() const {
  return static_cast<uint32_t>(std::min<uint64_t>((file_.size() + block_size_ - 1) / block_size_, 0xFFFFFFFFu));
}

MemoFile::~MemoFile() { unmap(); }

void MemoFile::close() {
  unmap();
  file_.close();
}

void MemoFile::unmap() const {
  if (map_) ::munmap(const_cast<char*>(map_), map_len_);
  map_ = nullptr;
  map_len_ = 0;
}

// Returns null whenever the caller must use pread instead: for shared openers, for reads outside
// the current window that are not part of a forward walk, and when mmap fails.
const char* MemoFile::mapped(uint64_t pos, uint64_t n, uint64_t file_size, bool walking) const {
  if (shared_) return nullptr;
  if (map_ && pos >= map_pos_ && pos + n <= map_pos_ + map_len_) return map_ + (pos - map_pos_);
  // Only a forward walk earns a new window; random reads go through pread.
  if (!walking) return nullptr;
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  uint64_t start = pos / page * page;
  // The window starts on a page boundary and covers at least 8 MiB or the request, cut at the end
  // of the file. With 4096-byte pages, pos 10000 gives start 8192.
  uint64_t len = std::min(std::max(kWindow, pos + n - start), file_size - start);
  unmap();
  void* p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, file_.fd(), static_cast<off_t>(start));
  if (p == MAP_FAILED) return nullptr;
  ::madvise(p, len, MADV_SEQUENTIAL);
  map_ = static_cast<const char*>(p);
  map_pos_ = start;
  map_len_ = len;
  return map_ + (pos - start);
}

// A dBASE IV memo starts with FF FF 08 00 and a little-endian length that includes those 8 bytes.
// Anything else is read as dBASE III text.
std::string_view MemoFile::viewDbt(uint32_t block) const {
  const uint64_t size = file_.size();
  const uint64_t pos = uint64_t{block} * block_size_;
  if (pos + 1 > size) corrupt(file_.path(), "memo block " + std::to_string(block) + " lies past the end of the file");
  uint8_t h[8] = {};
  file_.readAt(pos, h, sizeof h);
  if (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
    const uint32_t length = getLe32(h + 4);
    if (length < 8 || length - 8 > size - pos - 8)
      corrupt(file_.path(), "memo at block " + std::to_string(block) + " has length " + std::to_string(length) +
                                " past the end of the file");
    read_buffer_.resize(length - 8);
    file_.readExact(pos + 8, read_buffer_.data(), read_buffer_.size(), "memo text");
    return read_buffer_;
  }
  // dBASE III: the text runs to its first end-of-file byte (or the file's end).
  read_buffer_.clear();
  char chunk[512];
  // Reads in 512-byte chunks up to the first 0x1A byte. A read returning nothing also ends the
  // loop, so a file shorter than expected cannot loop forever.
  for (uint64_t at = pos; at < size;) {
    const size_t n = file_.readAt(at, chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, size - at)));
    const char* end = static_cast<const char*>(std::memchr(chunk, 0x1A, n));
    read_buffer_.append(chunk, end ? static_cast<size_t>(end - chunk) : n);
    if (end || n == 0) break;
    at += n;
  }
  return read_buffer_;
}

std::string_view MemoFile::view(uint32_t block) const {
  // Block 0 is the blank reference, meaning an empty memo.
  if (block == 0) return {};
  if (format_ == Format::Dbt) return viewDbt(block);
  if (block < firstBlock(block_size_))
    corrupt(file_.path(), "memo block " + std::to_string(block) + " lies inside the header");
  uint64_t pos = uint64_t{block} * block_size_;
  // Counts as a forward walk when the memo starts within 64 KiB after the end of the previous one
  // read.
  bool walking = pos >= last_end_ && pos - last_end_ < 64 * 1024;
  // Inside the mapped window the file is at least that long (it never
  // shrinks under an exclusive owner); elsewhere ask the system.
  bool in_window = map_ && pos >= map_pos_ && pos + fpt::kBlockHeader <= map_pos_ + map_len_;
  uint64_t size = in_window ? map_pos_ + map_len_ : file_.size();
  // The file may have grown since the window or the last size was taken, so the size is asked for
  // again before the block is called past the end.
  if (pos + fpt::kBlockHeader > size) {
    size = file_.size();
    if (pos + fpt::kBlockHeader > size)
      corrupt(file_.path(), "memo block " + std::to_string(block) + " lies past the end of the file");
  }
  const char* head = mapped(pos, fpt::kBlockHeader, size, walking);
  uint8_t h[fpt::kBlockHeader];
  if (head) {
    std::memcpy(h, head, sizeof h);
  } else {
    file_.readExact(pos, h, sizeof h, "memo block");
  }
  if (getBe32(h) > fpt::kTypeText)
    corrupt(file_.path(), "memo at block " + std::to_string(block) + " has type " + std::to_string(getBe32(h)) +
                              " (0 picture or 1 text expected)");
  uint32_t length = getBe32(h + 4);
  if (length > size - pos - fpt::kBlockHeader) {
    size = file_.size();
    if (length > size - pos - fpt::kBlockHeader)
      corrupt(file_.path(), "memo at block " + std::to_string(block) + " has length " + std::to_string(length) +
                                " past the end of the file");
  }
  // Recorded before the text is read, so the next call can tell whether it continues the walk.
  last_end_ = pos + fpt::kBlockHeader + length;
  if (const char* text = mapped(pos + fpt::kBlockHeader, length, size, walking)) return {text, length};
  read_buffer_.resize(length);
  file_.readExact(pos + fpt::kBlockHeader, read_buffer_.data(), length, "memo text");
  return read_buffer_;
}

// Returns how many blocks the memo occupies, after checking its header the same way view() does.
uint32_t MemoFile::inspect(uint32_t block) const {
  if (block == 0) return 0;
  if (format_ == Format::Dbt) {
    const uint64_t length = viewDbt(block).size();
    // Counts the text plus its end byte, rounded up to blocks: with 512-byte blocks, 511 bytes
    // take one block and 512 take two.
    return static_cast<uint32_t>((length + block_size_) / block_size_);
  }
  if (block < firstBlock(block_size_))
    corrupt(file_.path(), "memo block " + std::to_string(block) + " lies inside the header");
  const uint64_t size = file_.size();
  const uint64_t pos = uint64_t{block} * block_size_;
  uint8_t h[fpt::kBlockHeader];
  if (pos + sizeof h > size || file_.readAt(pos, h, sizeof h) != sizeof h)
    corrupt(file_.path(), "memo block " + std::to_string(block) + " lies past the end of the file");
  const uint32_t type = getBe32(h);
  if (type > fpt::kTypeText)
    corrupt(file_.path(), "memo at block " + std::to_string(block) + " has type " + std::to_string(type) +
                              " (0 picture or 1 text expected)");
  const uint32_t length = getBe32(h + 4);
  if (length > size - pos - fpt::kBlockHeader)
    corrupt(file_.path(), "memo at block " + std::to_string(block) + " has length " + std::to_string(length) +
                              " past the end of the file");
  return blocksFor(length);
}

void MemoFile::read(uint32_t block, std::string& out) const { out.assign(view(block)); }

std::string MemoFile::read(uint32_t block) const { return std::string(view(block)); }

uint32_t MemoFile::allocate(uint32_t blocks) {
  // Takes the larger of the header's next free block and the file's end, so bytes already written
  // past a stale next-free value are never overwritten.
  uint32_t at = std::max(next_free_, endBlock());
  if (uint64_t{at} + blocks > 0xFFFFFFFFull) throw Error(Error::Code::Io, file_.path().string() + ": memo file is full");
  return at;
}

// Returns the block number to store in the record. Empty text gives 0 without touching the file.
uint32_t MemoFile::write(uint32_t old_block, std::string_view text) {
  if (format_ == Format::Dbt)
    throw Error(Error::Code::Usage, file_.path().string() + ": memo files of dBASE (.DBT) are read only");
  if (text.empty()) return 0;
  if (text.size() > 0xFFFFFFFFull - fpt::kBlockHeader)
    throw Error(Error::Code::Usage, "memo text too long");
  uint32_t need = blocksFor(text.size());
  scratch_.assign(fpt::kBlockHeader, '\0');
  auto* h = reinterpret_cast<uint8_t*>(scratch_.data());
  putBe32(h, fpt::kTypeText);
  putBe32(h + 4, static_cast<uint32_t>(text.size()));
  scratch_.append(text);

  // The old memo is overwritten in place only when its blocks can hold the new text. Otherwise new
  // blocks are taken, and the old ones are left as they are.
  if (old_block >= firstBlock(block_size_)) {
    uint64_t pos = uint64_t{old_block} * block_size_;
    uint8_t old[fpt::kBlockHeader];
    if (file_.readAt(pos, old, sizeof old) == sizeof old && blocksFor(getBe32(old + 4)) >= need) {
      file_.writeAt(pos, scratch_.data(), scratch_.size());
      return old_block;
    }
  }

  // Pads to whole blocks, so the file keeps ending on a block boundary for the next allocation.
  scratch_.resize(uint64_t{need} * block_size_, '\0');
  if (shared_) file_.lock(kAllocLockOffset, kAllocLockLength, LockKind::Exclusive);
  try {
    if (shared_) {
      uint8_t nf[4];
      file_.readExact(0, nf, sizeof nf, "memo header");
      // Another shared writer may have moved the next free block since it was last read, so the
      // larger of the two values is used.
      next_free_ = std::max(next_free_, getBe32(nf));
    }
    uint32_t at = allocate(need);
    file_.writeAt(uint64_t{at} * block_size_, scratch_.data(), scratch_.size());
    next_free_ = at + need;
    uint8_t nf[4];
    putBe32(nf, next_free_);
    // The header is updated only after the memo's bytes are written, so a failed write leaves the
    // old next-free value in place.
    file_.writeAt(0, nf, sizeof nf);
    if (shared_) file_.unlock(kAllocLockOffset, kAllocLockLength);
    return at;
  } catch (...) {
    if (shared_) file_.unlock(kAllocLockOffset, kAllocLockLength);
    throw;
  }
}

}  // namespace postkeep::xbase
