/*
 * Converts tag headers between their 1,024-byte file form and the fields of TagHeader. makeHeader
 * builds a fresh header that is already marked for writing. decodeHeader checks the raw bytes and
 * reads the fields out of them. encodeHeader writes only the fields it owns back over h.raw, so
 * other bytes read from the file, such as the stamp area, stay as they were.
 */
#include "xbase/cdx_header.h"

#include <cstring>

#include "xbase/bytes.h"

namespace postkeep::xbase::cdx {

TagHeader makeHeader(uint32_t offset, uint16_t key_length, uint8_t options, const std::string& key_expr) {
  // The +2 leaves room for the key expression's NUL and for the lone NUL of the empty FOR
  // expression that encodeHeader writes. An embedded NUL would cut the expression short when it is
  // read back.
  if (key_expr.size() + 2 > kExprPoolSize || key_expr.find('\0') != std::string::npos)
    throw Error(Error::Code::Usage, "index key expression too long: " + key_expr);
  TagHeader h;
  h.offset = offset;
  h.format.length = key_length;
  h.options = options;
  h.key_expr = key_expr;
  h.raw[kHdrSignature] = 1;
  h.dirty = true;
  h.pool_dirty = true;
  return h;
}

TagHeader decodeHeader(uint32_t offset, const std::array<uint8_t, kHeaderSize>& raw) {
  TagHeader h;
  h.offset = offset;
  h.raw = raw;
  const uint8_t* p = raw.data();
  h.root = getLe32(p + kHdrRoot);
  h.free_list = getLe32(p + kHdrFreeList);
  h.counter = getLe32(p + kHdrCounter);
  h.format.length = getLe16(p + kHdrKeyLength);
  h.options = p[kHdrOptions];
  h.descending = getLe16(p + kHdrDescending) != 0;
  auto bad = [&](const std::string& what) {
    throw Error(Error::Code::Corrupt, "index tag header at offset " + std::to_string(offset) + ": " + what);
  };
  if (h.format.length < 1 || h.format.length > kMaxKeyLength)
    bad("key length " + std::to_string(h.format.length) + " outside 1 to 240");
  if (!(h.options & kOptCompact)) bad("not a compact index tag");
  const size_t key_len = getLe16(p + kHdrKeyExprLength);
  const size_t for_len = getLe16(p + kHdrForLength);
  // The FOR text starts key_len bytes into the pool, so both lengths together must fit its 512
  // bytes before strnlen reads there. The order of the test keeps the subtraction from wrapping.
  if (key_len > kExprPoolSize || for_len > kExprPoolSize - key_len) bad("expression pool too long");
  const char* pool = reinterpret_cast<const char*>(p + kHdrExprPool);
  // The stored lengths count the NUL, and strnlen stops at it, so only the text is kept.
  h.key_expr.assign(pool, strnlen(pool, key_len));
  h.for_expr.assign(pool + key_len, strnlen(pool + key_len, for_len));
  return h;
}

void encodeHeader(TagHeader& h) {
  uint8_t* p = h.raw.data();
  putLe32(p + kHdrRoot, h.root);
  putLe32(p + kHdrFreeList, h.free_list);
  putLe32(p + kHdrCounter, h.counter);
  putLe16(p + kHdrKeyLength, h.format.length);
  p[kHdrOptions] = h.options;
  putLe16(p + kHdrDescending, h.descending ? 1 : 0);
  const uint16_t key_len = static_cast<uint16_t>(h.key_expr.size() + 1);
  const uint16_t for_len = static_cast<uint16_t>(h.for_expr.size() + 1);
  putLe16(p + kHdrPoolLength, static_cast<uint16_t>(key_len + for_len));
  putLe16(p + kHdrForLength, for_len);
  putLe16(p + kHdrKeyExprLength, key_len);
  // The pool is cleared first so that a shorter expression leaves no tail of an earlier, longer
  // one in the file.
  std::memset(p + kHdrExprPool, 0, kExprPoolSize);
  std::memcpy(p + kHdrExprPool, h.key_expr.data(), h.key_expr.size());
  std::memcpy(p + kHdrExprPool + key_len, h.for_expr.data(), h.for_expr.size());
}

}  // namespace postkeep::xbase::cdx
