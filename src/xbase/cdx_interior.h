// Interior nodes: fixed-size entries of key, record number and child page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xbase/cdx_node.h"

namespace postkeep::xbase::cdx {

// Entries an interior node holds for a key length.
inline size_t interiorCapacity(uint16_t key_length) { return kInteriorSpace / (key_length + 8u); }

void encodeInterior(const Node& node, uint8_t* page);
// Reads an interior page into `node` (offset and format set). Throws
// Error(Corrupt) for a bad node: key count beyond the page, a child that is
// not a page offset, or the node itself as its child.
void decodeInterior(const uint8_t* page, Node& node);

}  // namespace postkeep::xbase::cdx
