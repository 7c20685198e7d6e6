/*
 * Writes interior nodes to 512-byte pages and reads them back. Each page holds the 12-byte common
 * header, then fixed entries of key, big-endian record number and big-endian child offset, key
 * length + 8 bytes each. Decoding checks each child pointer and the entry order, so that tree
 * walks can follow the node.
 */
#include "xbase/cdx_interior.h"

#include <cstring>

#include "xbase/bytes.h"

namespace postkeep::xbase::cdx {

void encodeInterior(const Node& node, uint8_t* page) {
  const uint16_t kl = node.format.length;
  // With key length 10 the page holds 500 / 18 = 27 entries; a 28th would run past the page end.
  if (node.count() > interiorCapacity(kl)) throwCorruptPage(node.offset, "interior overflow while encoding");
  std::memset(page, 0, kPageSize);
  putLe16(page + kNodeAttr, node.attr);
  putLe16(page + kNodeCount, static_cast<uint16_t>(node.count()));
  putLe32(page + kNodeLeft, node.left);
  putLe32(page + kNodeRight, node.right);
  uint8_t* p = page + kInteriorEntries;
  for (size_t i = 0; i < node.count(); ++i) {
    std::memcpy(p, node.keyAt(i), kl);
    putBe32(p + kl, node.recnos[i]);
    putBe32(p + kl + 4, node.children[i]);
    p += kl + 8;
  }
}

void decodeInterior(const uint8_t* page, Node& node) {
  const uint16_t kl = node.format.length;
  node.attr = getLe16(page + kNodeAttr);
  // Any attr above 1 has the leaf bit set, so the page must be read with decodeLeaf instead.
  if (node.attr > kAttrRoot) throwCorruptPage(node.offset, "not an interior node");
  const uint16_t count = getLe16(page + kNodeCount);
  if (count > interiorCapacity(kl)) throwCorruptPage(node.offset, "too many keys for an interior node");
  node.left = getLe32(page + kNodeLeft);
  node.right = getLe32(page + kNodeRight);
  node.keys.resize(size_t{count} * kl);
  node.recnos.resize(count);
  node.children.resize(count);
  const uint8_t* p = page + kInteriorEntries;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(node.keys.data() + i * kl, p, kl);
    node.recnos[i] = getBe32(p + kl);
    node.children[i] = getBe32(p + kl + 4);
    if (node.children[i] % kPageSize != 0 || node.children[i] == kNone || node.children[i] == node.offset)
      throwCorruptPage(node.offset, "bad child pointer");
    // Equal key and record number pairs pass here, while decodeLeaf demands a strict rise.
    if (i > 0 && compareEntry(node.keyAt(i - 1), node.recnos[i - 1], node.keyAt(i), node.recnos[i], kl) > 0)
      throwCorruptPage(node.offset, "interior keys out of order");
    p += kl + 8;
  }
  // These fields are leaf bookkeeping; interior nodes keep them zero.
  node.stored_bytes = 0;
  node.max_recno = 0;
  node.dirty = false;
}

}  // namespace postkeep::xbase::cdx
