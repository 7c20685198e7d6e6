// Tag headers (1,024 bytes): decoded fields plus the raw bytes, so that bytes
// we do not interpret survive a rewrite.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "xbase/cdx_node.h"

namespace postkeep::xbase::cdx {

struct TagHeader {
  uint32_t offset = 0;  // of the header in the file
  uint32_t root = kNone;
  uint32_t free_list = kNone;
  uint32_t counter = 0;
  KeyFormat format;
  uint8_t options = 0;
  bool descending = false;
  std::string key_expr;
  std::string for_expr;
  std::array<uint8_t, kHeaderSize> raw{};
  bool dirty = false;       // bytes 0-511 to be written
  bool pool_dirty = false;  // the expression pool (512-1023) too

  bool unique() const { return (options & kOptUnique) != 0; }
  // Marks a change that other processes must notice: counter up, header
  // to be written.
  void touch() {
    ++counter;
    dirty = true;
  }
};

// A fresh header; throws Error(Usage) when the expression does not fit.
TagHeader makeHeader(uint32_t offset, uint16_t key_length, uint8_t options, const std::string& key_expr);
// Reads the fields from raw bytes (offset set by the caller). Throws
// Error(Corrupt) for an impossible key length or expression pool.
TagHeader decodeHeader(uint32_t offset, const std::array<uint8_t, kHeaderSize>& raw);
// Writes the fields we own back into h.raw.
void encodeHeader(TagHeader& h);

}  // namespace postkeep::xbase::cdx
