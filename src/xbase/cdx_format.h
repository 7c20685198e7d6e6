// Byte layout of a FoxPro compound index bag (.CDX), as we read and write it.
//
// The file is a sequence of 512-byte pages; every pointer is the byte offset
// of a page (always a multiple of 512), -1 (0xFFFFFFFF) for "none".
//
// Tag header, 1,024 bytes (two pages). Integers little-endian.
//   0-3     root node
//   4-7     free page list (-1 when empty). Only the directory header at
//           offset 0 keeps one, for the whole file; tag headers hold -1.
//   8-11    change counter: the directory header's counter grows with every
//           change of the bag; a tag's own counter when its root moves.
//   12-13   key length (1 to 240; 10 for the directory)
//   14      options: 0x01 unique, 0x08 FOR clause, 0x20 compact, 0x40 compound,
//           0x80 the structural directory ("tag of tags")
//   15      signature (we write 1)
//   16-501  reserved (zero). We keep the consistency stamp of the bag in
//           bytes 480-488 of the directory header only:
//             480-483  "PKS1"
//             484-487  record count of the table the bag last matched
//             488      0x01 while a writer has the bag open
//   502-503 0 ascending, 1 descending
//   504-505 total length of the expression pool
//   506-507 length of the FOR expression, with its NUL (1 when none)
//   508-509 reserved
//   510-511 length of the key expression, with its NUL
//   512-    expression pool: the key expression, NUL, the FOR expression, NUL
//
// The directory is the header at offset 0: a compact tag whose keys are the
// tag names (upper case, blank padded to 10 bytes) and whose record numbers
// are the offsets of the tags' headers. Tags are listed in header order,
// which is their order of creation.
//
// Every node, 512 bytes; 0-11 common:
//   0-1     attributes: 1 root, 2 leaf (so 3 for a lone root leaf, 0 an
//           inner interior node)
//   2-3     number of keys
//   4-7     left sibling on the same level (-1 at the left end)
//   8-11    right sibling (-1 at the right end)
// Interior node, 12-511: up to 500 bytes of entries, each the key (key length
//   bytes, padded as stored), the record number (4 bytes, big-endian) and the
//   child node (4 bytes, big-endian). An entry names the greatest key and
//   record number in its child's subtree.
// Compact leaf node:
//   12-13   free bytes in the node
//   14-17   record number mask ((1 << bits) - 1)
//   18      duplicate count mask
//   19      trailing count mask
//   20      bits of the record number
//   21      bits of the duplicate count
//   22      bits of the trailing count
//   23      bytes per entry
//   24-     the entries: each a little-endian integer of "bytes per entry"
//           bytes holding, from the lowest bit up, the record number, the
//           duplicate count (leading bytes shared with the previous key) and
//           the trailing count (pad bytes cut from the end of the key).
//           The stored key parts (key length - duplicates - trailing bytes
//           each) are packed from the end of the node backwards: the first
//           key's bytes end at byte 511, the second's end where the first's
//           begin, and so on.
//   The pad byte is a blank for character keys and 0x00 for numeric and
//   date keys. We give the duplicate and trailing counts the bits needed for
//   the key length and the record number the rest of the smallest entry
//   (at least 3 bytes) that holds the node's greatest record number.
//
// Free pages are chained through their bytes 0-3 (little-endian offset of
// the next free page, -1 at the end); the rest of a free page is zero.
//
// Keys compare byte by byte; equal keys by record number. Numeric and date
// keys are 8-byte sortable doubles (see numericKey in key_expr.h); a date is
// keyed by its Julian day number, the empty date by 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace postkeep::xbase::cdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 1024;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;
inline constexpr uint16_t kMaxKeyLength = 240;
inline constexpr uint16_t kTagNameLength = 10;

// Tag header fields.
inline constexpr size_t kHdrRoot = 0;
inline constexpr size_t kHdrFreeList = 4;
inline constexpr size_t kHdrCounter = 8;
inline constexpr size_t kHdrKeyLength = 12;
inline constexpr size_t kHdrOptions = 14;
inline constexpr size_t kHdrSignature = 15;
inline constexpr size_t kHdrStamp = 480;
inline constexpr size_t kHdrStampCount = 484;
inline constexpr size_t kHdrStampFlags = 488;
inline constexpr size_t kHdrDescending = 502;
inline constexpr size_t kHdrPoolLength = 504;
inline constexpr size_t kHdrForLength = 506;
inline constexpr size_t kHdrKeyExprLength = 510;
inline constexpr size_t kHdrExprPool = 512;
inline constexpr size_t kExprPoolSize = kHeaderSize - kHdrExprPool;
inline constexpr char kStampMagic[4] = {'P', 'K', 'S', '1'};

inline constexpr uint8_t kOptUnique = 0x01;
inline constexpr uint8_t kOptFor = 0x08;
inline constexpr uint8_t kOptCompact = 0x20;
inline constexpr uint8_t kOptCompound = 0x40;
inline constexpr uint8_t kOptStructural = 0x80;

// Node fields.
inline constexpr size_t kNodeAttr = 0;
inline constexpr size_t kNodeCount = 2;
inline constexpr size_t kNodeLeft = 4;
inline constexpr size_t kNodeRight = 8;
inline constexpr uint16_t kAttrRoot = 1;
inline constexpr uint16_t kAttrLeaf = 2;

inline constexpr size_t kInteriorEntries = 12;
inline constexpr size_t kInteriorSpace = kPageSize - kInteriorEntries;  // 500

inline constexpr size_t kLeafFree = 12;
inline constexpr size_t kLeafRecMask = 14;
inline constexpr size_t kLeafDupMask = 18;
inline constexpr size_t kLeafTrailMask = 19;
inline constexpr size_t kLeafRecBits = 20;
inline constexpr size_t kLeafDupBits = 21;
inline constexpr size_t kLeafTrailBits = 22;
inline constexpr size_t kLeafEntryBytes = 23;
inline constexpr size_t kLeafEntries = 24;
inline constexpr size_t kLeafSpace = kPageSize - kLeafEntries;  // 488

}  // namespace postkeep::xbase::cdx
