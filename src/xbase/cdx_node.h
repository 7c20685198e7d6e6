// A CDX node held decoded in memory: full-length keys side by side, their
// record numbers and (interior nodes) their children. The page cache keeps
// nodes in this form and encodes them again only when they are written.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_format.h"
#include "xbase/error.h"

namespace postkeep::xbase::cdx {

// How the keys of one tag look: their length and the byte that trailing
// counts stand for (blank for character keys, 0x00 for numeric and date).
struct KeyFormat {
  uint16_t length = 0;
  uint8_t pad = ' ';
  friend bool operator==(const KeyFormat&, const KeyFormat&) = default;
};

struct Node {
  uint32_t offset = 0;
  KeyFormat format;
  uint16_t attr = 0;
  uint32_t left = kNone;
  uint32_t right = kNone;
  std::string keys;                // count() * format.length bytes
  std::vector<uint32_t> recnos;    // one per key
  std::vector<uint32_t> children;  // interior nodes: one per key
  // Leaves: stored key bytes after prefix and trailing compression, and an
  // upper bound of the record numbers (decides the entry width).
  uint32_t stored_bytes = 0;
  uint32_t max_recno = 0;
  bool dirty = false;

  bool leaf() const { return (attr & kAttrLeaf) != 0; }
  bool root() const { return (attr & kAttrRoot) != 0; }
  size_t count() const { return recnos.size(); }
  const char* keyAt(size_t i) const { return keys.data() + i * format.length; }
  std::string_view key(size_t i) const { return {keyAt(i), format.length}; }
};

// Byte-wise key order, then record number.
inline int compareEntry(const char* a, uint32_t ra, const char* b, uint32_t rb, size_t length) {
  const int c = std::memcmp(a, b, length);
  if (c != 0) return c;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

[[noreturn]] inline void throwCorruptPage(uint32_t offset, const std::string& what) {
  throw Error(Error::Code::Corrupt, "index page at offset " + std::to_string(offset) + ": " + what);
}

}  // namespace postkeep::xbase::cdx
