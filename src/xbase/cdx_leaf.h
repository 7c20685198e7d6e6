// Compact leaf nodes: encoding, decoding and the size bookkeeping that tells
// whether a decoded leaf still fits its 512-byte page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xbase/cdx_node.h"

namespace postkeep::xbase::cdx {

// Bit widths of one leaf entry (see cdx_format.h).
struct LeafBits {
  uint8_t rec = 0;
  uint8_t dup = 0;
  uint8_t trail = 0;
  uint8_t bytes = 0;
};

// The widths we write for a key length and a greatest record number.
LeafBits leafBits(uint16_t key_length, uint32_t max_recno);

// Pad bytes at the end of a key.
uint32_t trailingCount(const char* key, const KeyFormat& format);
// Bytes a key stores after the previous one (prev null for the first key).
uint32_t storedLength(const char* prev, const char* key, const KeyFormat& format);

// Recomputes stored_bytes and max_recno of a leaf from its keys.
void leafRecount(Node& leaf);
// Encoded bytes of the leaf's entries and keys (at most kLeafSpace to fit).
size_t leafSize(const Node& leaf);
inline bool leafFits(const Node& leaf) { return leafSize(leaf) <= kLeafSpace; }

// Inserts or erases one entry, keeping stored_bytes and max_recno current.
void leafInsert(Node& leaf, size_t pos, const char* key, uint32_t recno);
void leafErase(Node& leaf, size_t pos);

// Writes the leaf into a 512-byte page. The leaf must fit.
void encodeLeaf(const Node& leaf, uint8_t* page);
// Reads a leaf page into `leaf` (whose offset and format are set). Throws
// Error(Corrupt) when the page is not a well-formed compact leaf.
void decodeLeaf(const uint8_t* page, Node& leaf);

}  // namespace postkeep::xbase::cdx
