/*
 * Packs compact leaf nodes into pages and unpacks them, and keeps a running total of the bytes
 * their key parts take, so callers can tell whether a change fits before encoding. A key's stored
 * length depends on the key before it, so leafInsert and leafErase also adjust the neighbour that
 * follows. leafSize adds the entry bytes that leafBits picks for max_recno. decodeLeaf rebuilds
 * each full key from the one before it, and leafRecount sets the totals afresh.
 */
#include "xbase/cdx_leaf.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "xbase/bytes.h"

namespace postkeep::xbase::cdx {

LeafBits leafBits(uint16_t key_length, uint32_t max_recno) {
  LeafBits b;
  // Counts run from 0 to the key length, so they need bit_width(length) bits: 4 for length 10, 8
  // for length 240.
  b.dup = b.trail = static_cast<uint8_t>(std::bit_width(key_length));
  const unsigned counts = 2u * b.dup;
  const unsigned rec_needed = std::max(1, static_cast<int>(std::bit_width(max_recno)));
  // Example: key length 10 and greatest record number 1000 give counts of 8 bits and 10 record
  // bits. That is (10 + 8 + 7) / 8 = 3 bytes, and the record number gets 24 - 8 = 16 bits. A leaf
  // whose greatest record number is 0 still takes 1 record bit.
  b.bytes = static_cast<uint8_t>(std::max(3u, (rec_needed + counts + 7) / 8));
  b.rec = static_cast<uint8_t>(std::min(32u, b.bytes * 8u - counts));
  return b;
}

// Both counts run over every key of a leaf each time it is written, so they
// compare eight bytes at a time.
uint32_t trailingCount(const char* key, const KeyFormat& format) {
  uint32_t n = format.length;
  // The multiply copies the pad byte into all eight byte lanes, so one comparison tests eight
  // bytes.
  const uint64_t pads = 0x0101010101010101ull * format.pad;
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, key + n - 8, 8);
    if (word != pads) break;
    n -= 8;
  }
  while (n > 0 && static_cast<uint8_t>(key[n - 1]) == format.pad) --n;
  return format.length - n;
}

namespace {

uint32_t duplicateCount(const char* prev, const char* key, uint32_t limit) {
  uint32_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (n + 8 <= limit) {
      uint64_t a, b;
      std::memcpy(&a, prev + n, 8);
      std::memcpy(&b, key + n, 8);
      // On a little-endian host the first differing byte holds the lowest set bit of a ^ b. For
      // example, a difference first in byte 2 has its lowest bit in 16 to 23, and 16 / 8 = 2.
      if (a != b) return n + static_cast<uint32_t>(std::countr_zero(a ^ b)) / 8;
      n += 8;
    }
  }
  while (n < limit && prev[n] == key[n]) ++n;
  return n;
}

}  // namespace

// The leading bytes a key shares with the previous key of its leaf, counted
// only within the previous key's own text: other readers rebuild a key's
// cut trailing bytes as they like (Perl XBase with NUL bytes), so a
// duplicate count reaching into them would read back wrong there.
uint32_t sharedCount(const char* prev, const char* key, uint32_t room, const KeyFormat& format) {
  // The limit of room also keeps dup + trail within the key length, so the stored length cannot go
  // below zero.
  return duplicateCount(prev, key, std::min(room, format.length - trailingCount(prev, format)));
}

// Example with key length 10: "SMITH" after "SMALL", both padded with five blanks. Here trail is 5
// and room is 5, the shared part is "SM" (2), so 3 bytes are stored.
uint32_t storedLength(const char* prev, const char* key, const KeyFormat& format) {
  const uint32_t trail = trailingCount(key, format);
  const uint32_t room = format.length - trail;
  const uint32_t dup = prev ? sharedCount(prev, key, room, format) : 0;
  return room - dup;
}

void leafRecount(Node& leaf) {
  leaf.stored_bytes = 0;
  leaf.max_recno = 0;
  for (size_t i = 0; i < leaf.count(); ++i) {
    leaf.stored_bytes += storedLength(i ? leaf.keyAt(i - 1) : nullptr, leaf.keyAt(i), leaf.format);
    leaf.max_recno = std::max(leaf.max_recno, leaf.recnos[i]);
  }
}

size_t leafSize(const Node& leaf) {
  return leaf.count() * leafBits(leaf.format.length, leaf.max_recno).bytes + leaf.stored_bytes;
}

void leafInsert(Node& leaf, size_t pos, const char* key, uint32_t recno) {
  const KeyFormat& f = leaf.format;
  const char* prev = pos > 0 ? leaf.keyAt(pos - 1) : nullptr;
  if (pos < leaf.count()) {
    const char* next = leaf.keyAt(pos);
    // The new key becomes next's predecessor, so next is re-measured against it. All of this runs
    // before keys.insert, while keyAt(pos) is still next and prev still points into the unmoved
    // buffer.
    leaf.stored_bytes -= storedLength(prev, next, f);
    leaf.stored_bytes += storedLength(key, next, f);
  }
  leaf.stored_bytes += storedLength(prev, key, f);
  leaf.keys.insert(pos * f.length, key, f.length);
  leaf.recnos.insert(leaf.recnos.begin() + static_cast<std::ptrdiff_t>(pos), recno);
  // A larger record number can widen every entry of the leaf, which leafSize then reflects.
  leaf.max_recno = std::max(leaf.max_recno, recno);
}

void leafErase(Node& leaf, size_t pos) {
  const KeyFormat& f = leaf.format;
  const char* prev = pos > 0 ? leaf.keyAt(pos - 1) : nullptr;
  const char* key = leaf.keyAt(pos);
  // As in leafInsert, all measuring is done before the erase moves the key bytes: next loses key
  // as its predecessor and gains prev.
  leaf.stored_bytes -= storedLength(prev, key, f);
  if (pos + 1 < leaf.count()) {
    const char* next = leaf.keyAt(pos + 1);
    leaf.stored_bytes -= storedLength(key, next, f);
    leaf.stored_bytes += storedLength(prev, next, f);
  }
  leaf.keys.erase(pos * f.length, f.length);
  leaf.recnos.erase(leaf.recnos.begin() + static_cast<std::ptrdiff_t>(pos));
  // max_recno stays an upper bound; it is exact again after leafRecount.
}

void encodeLeaf(const Node& leaf, uint8_t* page) {
  const KeyFormat& f = leaf.format;
  const LeafBits b = leafBits(f.length, leaf.max_recno);
  std::memset(page, 0, kPageSize);
  putLe16(page + kNodeAttr, leaf.attr);
  putLe16(page + kNodeCount, static_cast<uint16_t>(leaf.count()));
  putLe32(page + kNodeLeft, leaf.left);
  putLe32(page + kNodeRight, leaf.right);
  // With 32 record bits, 1u << 32 is undefined, so the full mask is written directly.
  putLe32(page + kLeafRecMask, b.rec >= 32 ? 0xFFFFFFFFu : (1u << b.rec) - 1);
  page[kLeafDupMask] = static_cast<uint8_t>((1u << b.dup) - 1);
  page[kLeafTrailMask] = static_cast<uint8_t>((1u << b.trail) - 1);
  page[kLeafRecBits] = b.rec;
  page[kLeafDupBits] = b.dup;
  page[kLeafTrailBits] = b.trail;
  page[kLeafEntryBytes] = b.bytes;

  uint8_t* entry = page + kLeafEntries;
  size_t key_end = kPageSize;  // stored key parts grow down from the page end
  for (size_t i = 0; i < leaf.count(); ++i) {
    const char* key = leaf.keyAt(i);
    const uint32_t trail = trailingCount(key, f);
    const uint32_t room = f.length - trail;
    const uint32_t dup = i > 0 ? sharedCount(leaf.keyAt(i - 1), key, room, f) : 0;
    const uint32_t stored = room - dup;
    key_end -= stored;
    // The key area grows down from 511 and the entries grow up from 24. The current key part must
    // not reach into this entry's own bytes.
    if (key_end < static_cast<size_t>(entry - page) + b.bytes)
      throwCorruptPage(leaf.offset, "leaf overflow while encoding");
    std::memcpy(page + key_end, key + dup, stored);
    // Example with rec 16 and dup 4: record 7, dup 2 and trail 5 pack as 7 | 2 << 16 | 5 << 20.
    // The loop below writes the lowest b.bytes bytes, low byte first.
    const uint64_t v = uint64_t{leaf.recnos[i]} | uint64_t{dup} << b.rec | uint64_t{trail} << (b.rec + b.dup);
    for (unsigned k = 0; k < b.bytes; ++k) entry[k] = static_cast<uint8_t>(v >> (8 * k));
    entry += b.bytes;
  }
  // The free bytes are the gap between the end of the last entry and the lowest key part.
  putLe16(page + kLeafFree, static_cast<uint16_t>(key_end - static_cast<size_t>(entry - page)));
}

void decodeLeaf(const uint8_t* page, Node& leaf) {
  const KeyFormat f = leaf.format;
  leaf.attr = getLe16(page + kNodeAttr);
  if (leaf.attr > (kAttrLeaf | kAttrRoot) || !(leaf.attr & kAttrLeaf))
    throwCorruptPage(leaf.offset, "not a leaf node");
  const uint16_t count = getLe16(page + kNodeCount);
  leaf.left = getLe32(page + kNodeLeft);
  leaf.right = getLe32(page + kNodeRight);
  LeafBits b;
  b.rec = page[kLeafRecBits];
  b.dup = page[kLeafDupBits];
  b.trail = page[kLeafTrailBits];
  b.bytes = page[kLeafEntryBytes];
  // These bounds keep every shift and mask below 64 bits and every record number within 32 bits,
  // whatever the page claims.
  if (b.bytes < 1 || b.bytes > 8 || b.rec < 1 || b.rec > 32 || b.dup > 16 || b.trail > 16 ||
      b.rec + b.dup + b.trail > b.bytes * 8)
    throwCorruptPage(leaf.offset, "impossible leaf entry layout");
  if (size_t{count} * b.bytes > kLeafSpace) throwCorruptPage(leaf.offset, "too many keys for a leaf");

  leaf.keys.resize(size_t{count} * f.length);
  leaf.recnos.resize(count);
  leaf.children.clear();
  const uint64_t rec_mask = (uint64_t{1} << b.rec) - 1;
  const uint64_t dup_mask = (uint64_t{1} << b.dup) - 1;
  const uint64_t trail_mask = (uint64_t{1} << b.trail) - 1;
  const uint8_t* entry = page + kLeafEntries;
  const size_t entries_end = kLeafEntries + size_t{count} * b.bytes;
  size_t key_end = kPageSize;
  for (size_t i = 0; i < count; ++i, entry += b.bytes) {
    uint64_t v = 0;
    for (unsigned k = 0; k < b.bytes; ++k) v |= uint64_t{entry[k]} << (8 * k);
    const uint32_t dup = static_cast<uint32_t>((v >> b.rec) & dup_mask);
    const uint32_t trail = static_cast<uint32_t>((v >> (b.rec + b.dup)) & trail_mask);
    // The first key has no predecessor, so it cannot share bytes with one.
    if (dup + trail > f.length || (i == 0 && dup != 0))
      throwCorruptPage(leaf.offset, "leaf key counts do not fit the key length");
    const uint32_t stored = f.length - dup - trail;
    // Tested before subtracting so that key_end cannot fall below the entry area or wrap.
    if (key_end < entries_end + stored) throwCorruptPage(leaf.offset, "leaf keys overlap its entries");
    key_end -= stored;
    char* key = leaf.keys.data() + i * f.length;
    // Copies from the key decoded just before this one, so the keys must be decoded in order.
    if (dup) std::memcpy(key, key - f.length, dup);
    std::memcpy(key + dup, page + key_end, stored);
    std::memset(key + dup + stored, f.pad, trail);
    leaf.recnos[i] = static_cast<uint32_t>(v & rec_mask);
    if (leaf.recnos[i] == 0) throwCorruptPage(leaf.offset, "leaf entry without a record number");
    // Leaves must rise strictly, so a repeated key and record number pair counts as damage.
    if (i > 0 && compareEntry(key - f.length, leaf.recnos[i - 1], key, leaf.recnos[i], f.length) >= 0)
      throwCorruptPage(leaf.offset, "leaf keys out of order");
  }
  // The totals are recomputed with this code's own duplicate rule rather than the page's counts,
  // so that later size checks match what encodeLeaf will write.
  leafRecount(leaf);
  leaf.dirty = false;
}

}  // namespace postkeep::xbase::cdx
