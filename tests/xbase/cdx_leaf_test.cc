// Compact leaf nodes: entry widths, the bit layout of one entry, and encode /
// decode round trips over tables of keys.
#include "xbase/cdx_leaf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "xbase/cdx_interior.h"
#include "xbase/error.h"
#include "xbase/key_expr.h"

namespace postkeep::xbase::cdx {
namespace {

Node leafOf(KeyFormat f, const std::vector<std::pair<std::string, uint32_t>>& entries) {
  Node n;
  n.offset = 4096;
  n.format = f;
  n.attr = kAttrLeaf | kAttrRoot;
  n.left = 1536;
  n.right = kNone;
  for (const auto& [k, r] : entries) {
    std::string key = k;
    key.resize(f.length, static_cast<char>(f.pad));
    leafInsert(n, n.count(), key.data(), r);
  }
  return n;
}

// Decodes a page as a node like `like` (same offset and key format).
Node decodeAs(const uint8_t* page, const Node& like) {
  Node back;
  back.offset = like.offset;
  back.format = like.format;
  if (like.leaf())
    decodeLeaf(page, back);
  else
    decodeInterior(page, back);
  return back;
}

struct WidthCase {
  uint16_t key_length;
  uint32_t max_recno;
  LeafBits want;
};

TEST(CdxLeaf, EntryWidthsFollowKeyLengthAndRecordNumbers) {
  const std::vector<WidthCase> cases = {
      {10, 0, {16, 4, 4, 3}},                   // the directory of an empty bag
      {10, 65535, {16, 4, 4, 3}},               //
      {10, 65536, {24, 4, 4, 4}},               // one more bit needs a fourth byte
      {21, (1u << 24) - 1, {30, 5, 5, 5}},      // 24 + 10 bits
      {65, 1u << 24, {26, 7, 7, 5}},            // 25 + 14 bits
      {240, 0xFFFFFFFFu, {32, 8, 8, 6}},        // the widest entry
      {8, 1000, {16, 4, 4, 3}},                 // numeric keys
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.key_length) + "/" + std::to_string(c.max_recno));
    const LeafBits b = leafBits(c.key_length, c.max_recno);
    EXPECT_EQ(b.rec, c.want.rec);
    EXPECT_EQ(b.dup, c.want.dup);
    EXPECT_EQ(b.trail, c.want.trail);
    EXPECT_EQ(b.bytes, c.want.bytes);
  }
}

// One entry in a 4-byte layout: record number 0x0ABCDE in the low 24 bits
// would not leave room, so take key length 21 (5 + 5 bits) and record number
// 70000 (17 bits): 27 bits, 4 bytes, 22 record bits. Second key "AB" after
// "AA": duplicate 1, trailing 19; value 70000 | 1 << 22 | 19 << 27.
TEST(CdxLeaf, EntryBitsAreRecordThenDuplicateThenTrailing) {
  Node n = leafOf({21, ' '}, {{"AA", 1}, {"AB", 70000}});
  uint8_t page[kPageSize];
  encodeLeaf(n, page);
  EXPECT_EQ(page[kLeafRecBits], 22);
  EXPECT_EQ(page[kLeafDupBits], 5);
  EXPECT_EQ(page[kLeafTrailBits], 5);
  EXPECT_EQ(page[kLeafEntryBytes], 4);
  const uint32_t want = 70000u | 1u << 22 | 19u << 27;
  const uint8_t* e = page + kLeafEntries + 4;
  EXPECT_EQ(e[0] | e[1] << 8 | e[2] << 16 | static_cast<uint32_t>(e[3]) << 24, want);
  // Stored parts from the page end backwards: "AA" then "B".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page) + 509, 3), "BAA");
  EXPECT_EQ(page[kLeafFree] | page[kLeafFree + 1] << 8, 488 - 8 - 3);
}

struct RoundTrip {
  const char* name;
  KeyFormat format;
  std::vector<std::pair<std::string, uint32_t>> entries;
};

TEST(CdxLeaf, EncodeDecodeRoundTrips) {
  std::vector<RoundTrip> cases = {
      {"empty", {10, ' '}, {}},
      {"shared prefixes", {21, ' '}, {{"0004220240131", 1}, {"0004220240131", 2}, {"000422024013112:00:00", 3},
                                      {"0004320240101", 4}, {"1", 5}}},
      {"all blank keys", {40, ' '}, {{"", 1}, {"", 2}, {"", 3}}},
      {"numeric keys with trailing zero bytes",
       {8, '\0'},
       {{numericKey(-2), 9}, {numericKey(0), 1}, {numericKey(1), 2}, {numericKey(1), 3}, {numericKey(1.5), 4},
        {numericKey(123456), 5}}},
      {"longest key", {240, ' '}, {{std::string(240, 'z'), 1}}},
      {"long keys sharing most bytes", {240, ' '}, {{std::string(239, 'a'), 1}, {std::string(200, 'a') + "b", 16777216}}},
      {"record numbers past 2^24", {10, ' '}, {{"A", 1}, {"B", (1u << 24) + 5}, {"C", 0xFFFFFFFEu}}},
      {"blank inside keys", {6, ' '}, {{"A B", 7}, {"A B C", 8}, {"AB", 9}}},
  };
  // A full page of random keys over a small alphabet.
  std::mt19937 rng(3);
  RoundTrip random{"random", {12, ' '}, {}};
  std::vector<std::string> keys;
  for (int i = 0; i < 400; ++i) {
    std::string k;
    for (size_t j = rng() % 13; j > 0; --j) k += static_cast<char>('a' + rng() % 3);
    keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end(), [](std::string a, std::string b) {
    a.resize(12, ' ');
    b.resize(12, ' ');
    return a < b;
  });
  for (const std::string& k : keys) {
    Node probe = leafOf(random.format, random.entries);
    std::string full = k;
    full.resize(12, ' ');
    leafInsert(probe, probe.count(), full.data(), static_cast<uint32_t>(random.entries.size() + 1));
    if (!leafFits(probe)) break;
    random.entries.push_back({k, static_cast<uint32_t>(random.entries.size() + 1)});
  }
  EXPECT_GT(random.entries.size(), 40u);
  cases.push_back(random);

  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const Node n = leafOf(c.format, c.entries);
    ASSERT_TRUE(leafFits(n));
    uint8_t page[kPageSize];
    encodeLeaf(n, page);
    const Node back = decodeAs(page, n);
    EXPECT_EQ(back.attr, n.attr);
    EXPECT_EQ(back.left, n.left);
    EXPECT_EQ(back.right, n.right);
    EXPECT_EQ(back.keys, n.keys);
    EXPECT_EQ(back.recnos, n.recnos);
    EXPECT_EQ(back.stored_bytes, n.stored_bytes);
    // The free byte count and the stored size agree.
    EXPECT_EQ(page[kLeafFree] | page[kLeafFree + 1] << 8, kLeafSpace - leafSize(back));
  }
}

TEST(CdxLeaf, IncrementalSizeMatchesRecount) {
  std::mt19937 rng(11);
  Node n = leafOf({16, ' '}, {});
  for (int i = 0; i < 300; ++i) {
    std::string k(16, ' ');
    for (size_t j = 0; j < rng() % 16; ++j) k[j] = static_cast<char>('0' + rng() % 2);
    size_t pos = 0;
    while (pos < n.count() && n.key(pos) < k) ++pos;
    if (n.count() > 0 && rng() % 3 == 0) {
      leafErase(n, rng() % n.count());
    } else {
      leafInsert(n, pos, k.data(), i + 1);
    }
    Node fresh = n;
    leafRecount(fresh);
    ASSERT_EQ(n.stored_bytes, fresh.stored_bytes) << i;
  }
}

TEST(CdxLeaf, MalformedLeavesAreCorrupt) {
  const Node n = leafOf({10, ' '}, {{"ALPHA", 1}, {"ALPHABET", 2}});
  uint8_t good[kPageSize];
  encodeLeaf(n, good);
  auto decodeFails = [&](const std::function<void(uint8_t*)>& damage) {
    uint8_t page[kPageSize];
    std::memcpy(page, good, kPageSize);
    damage(page);
    try {
      decodeAs(page, n);
    } catch (const Error& e) {
      return e.code() == Error::Code::Corrupt;
    }
    return false;
  };
  EXPECT_TRUE(decodeFails([](uint8_t* p) { p[kNodeCount] = 200; }));            // key count too large
  EXPECT_TRUE(decodeFails([](uint8_t* p) { p[kLeafEntryBytes] = 0; }));         // no entry bytes
  EXPECT_TRUE(decodeFails([](uint8_t* p) { p[kLeafRecBits] = 40; }));           // record bits beyond the entry
  EXPECT_TRUE(decodeFails([](uint8_t* p) { p[kLeafEntries + 2] |= 0x01; }));    // first key with duplicates
  EXPECT_TRUE(decodeFails([](uint8_t* p) { p[kLeafEntries + 5] = 0xFF; }));     // counts beyond the key length
  EXPECT_TRUE(decodeFails([](uint8_t* p) { p[kNodeAttr] = 0; }));               // not a leaf
  EXPECT_FALSE(decodeFails([](uint8_t*) {}));
}

TEST(CdxInterior, RoundTripAndCapacity) {
  EXPECT_EQ(interiorCapacity(10), 27u);
  EXPECT_EQ(interiorCapacity(240), 2u);
  Node n;
  n.offset = 2048;
  n.format = {10, ' '};
  n.attr = kAttrRoot;
  n.keys = "AAAAAAAAAABBBBBBBBBB";
  n.recnos = {7, 0x01020304};
  n.children = {1024, 1536};
  uint8_t page[kPageSize];
  encodeInterior(n, page);
  // Record number and child big-endian after the key.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page) + 12 + 18 + 10, 8), std::string("\x01\x02\x03\x04\0\0\x06\0", 8));
  const Node back = decodeAs(page, n);
  EXPECT_EQ(back.keys, n.keys);
  EXPECT_EQ(back.recnos, n.recnos);
  EXPECT_EQ(back.children, n.children);
  page[kNodeCount] = 28;
  EXPECT_THROW(decodeAs(page, n), Error);
  page[kNodeCount] = 2;
  page[12 + 10 + 4 + 2] = 0x08;  // first child = 2048, the node itself
  EXPECT_THROW(decodeAs(page, n), Error);
}

}  // namespace
}  // namespace postkeep::xbase::cdx
