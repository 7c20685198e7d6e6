// The index bag through its public interface: tags, ordered access, changes,
// persistence, and the exact bytes of a small bag.
#include "xbase/cdx_bag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "cdx_support.h"
#include "xbase/error.h"

namespace postkeep::xbase {
namespace {

using cdxtest::le16;
using cdxtest::le32;

const std::vector<FieldDef> kPostFields = {
    {"TOPICNO", 'N', 6, 0}, {"TDATE", 'D', 8, 0}, {"TTIME", 'C', 8, 0}, {"AUTHOR", 'C', 40, 0}, {"TOPIC", 'C', 65, 0},
};

std::vector<IndexEntry> scanAll(CdxBag& bag, int tag) {
  std::vector<IndexEntry> out;
  bag.scan(tag, [&](const IndexEntry& e) { out.push_back(e); });
  return out;
}

std::string pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(CdxBag, CreatedBagIsEmptyAndReopens) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf(kPostFields);
  CdxBag::create(dir / "A.CDX", layout)->close();
  EXPECT_EQ(cdxtest::fileBytes(dir / "A.CDX").size(), 1536u);
  auto bag = CdxBag::open(dir / "A.CDX", layout);
  EXPECT_TRUE(bag->tags().empty());
  EXPECT_EQ(bag->tagIndex("AUTHOR"), -1);
  EXPECT_FALSE(bag->stamp().present);
}

TEST(CdxBag, TagsKeepCreationOrderAndBuildFromRecords) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf(kPostFields);
  cdxtest::Records recs{&layout, {}};
  recs.add({{"TOPICNO", "42"}, {"TDATE", "20240131"}, {"TTIME", "12:00:00"}, {"AUTHOR", "zed"}, {"TOPIC", "Re: B"}});
  recs.add({{"TOPICNO", "7"}, {"TDATE", "20230101"}, {"TTIME", "08:00:00"}, {"AUTHOR", "amy"}, {"TOPIC", "B"}});
  recs.add({{"TOPICNO", "123456"}, {"TTIME", "00:00:00"}, {"AUTHOR", "amy"}, {"TOPIC", "B"}});
  recs.add({{"TOPICNO", "100000"}, {"TDATE", "20240131"}, {"TTIME", "11:00:00"}, {"AUTHOR", "Bob"}, {"TOPIC", "A"}});
  {
    auto bag = CdxBag::create(dir / "F.CDX", layout);
    bag->addTag("author", "AUTHOR", false, recs.scan());
    bag->addTag("TOPIC", "TOPIC", true, recs.scan());
    bag->addTag("DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", false, recs.scan());
    bag->addTag("MSGDATE", "DTOS(TDATE)+TTIME", false, recs.scan());
    EXPECT_THROW(bag->addTag("Author", "TOPIC", false, recs.scan()), Error);
    bag->close();
  }
  auto bag = CdxBag::open(dir / "F.CDX", layout);
  const std::vector<TagInfo> tags = bag->tags();
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[0].name, "AUTHOR");
  EXPECT_EQ(tags[1].name, "TOPIC");
  EXPECT_TRUE(tags[1].unique);
  EXPECT_EQ(tags[2].name, "DUPECHECK");
  EXPECT_EQ(tags[2].expression, "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME");
  EXPECT_EQ(tags[2].key_length, 21);
  EXPECT_EQ(tags[3].key_length, 16);
  EXPECT_EQ(bag->tagIndex("msgdate"), 3);

  auto recnos = [&](int tag) {
    std::vector<uint32_t> r;
    for (const IndexEntry& e : scanAll(*bag, tag)) r.push_back(e.recno);
    return r;
  };
  EXPECT_EQ(recnos(0), (std::vector<uint32_t>{4, 2, 3, 1}));  // "Bob" < "amy" < "zed", equal keys by recno
  EXPECT_EQ(recnos(1), (std::vector<uint32_t>{4, 2, 1}));     // unique: first record of "B" only
  EXPECT_EQ(recnos(2), (std::vector<uint32_t>{3, 4, 2, 1}));  // "*****" (0x2A) sorts before digits
  EXPECT_EQ(recnos(3), (std::vector<uint32_t>{3, 2, 4, 1}));  // the empty date sorts first

  const std::optional<IndexEntry> dup = bag->seek(2, "*****2");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->key, "*****20240131" + std::string("11:00:00"));
  EXPECT_EQ(dup->recno, 4u);
  ASSERT_TRUE(bag->next(2, *dup));
  EXPECT_EQ(bag->next(2, *dup)->recno, 2u);
  ASSERT_TRUE(bag->prev(2, *dup));
  EXPECT_EQ(bag->prev(2, *dup)->key, "*****" + std::string(8, ' ') + "00:00:00");
  EXPECT_FALSE(bag->prev(2, *bag->prev(2, *dup)));
  EXPECT_FALSE(bag->next(2, *bag->last(2)));
  EXPECT_EQ(bag->seek(2, "00042")->recno, 1u);
  EXPECT_EQ(bag->last(3)->recno, 1u);
  EXPECT_EQ(bag->first(3)->key, std::string(8, ' ') + "00:00:00");
  EXPECT_FALSE(bag->seek(3, "2025"));
}

// Every tag operation against a model, with many duplicates, shared prefixes,
// record numbers beyond 2^24, a unique tag, a numeric tag and the longest keys.
TEST(CdxBag, RandomChangesAgreeWithModel) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf(
      {{"K", 'C', 21, 0}, {"U", 'C', 6, 0}, {"N", 'N', 10, 0}, {"L", 'C', 240, 0}});
  const auto path = dir / "P.CDX";
  auto bag = CdxBag::create(path, layout);
  bag->addTag("K", "K", false, cdxtest::noRecords());
  bag->addTag("U", "U", true, cdxtest::noRecords());
  bag->addTag("N", "N", false, cdxtest::noRecords());
  bag->addTag("L", "L", false, cdxtest::noRecords());
  const int kTags = 4;
  std::vector<std::set<std::pair<std::string, uint32_t>>> model(kTags);

  std::mt19937 rng(20240601);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto keyFor = [&](int tag) -> std::string {
    switch (tag) {
      case 0: {  // 21 bytes: a shared prefix, a few choices, trailing blanks
        std::string k = "00" + std::to_string(pick(40)) + "2024" + std::string(pick(3), 'x');
        return pad(k, 21);
      }
      case 1:
        return pad(std::string(1, static_cast<char>('A' + pick(26))) + std::to_string(pick(20)), 6);
      case 2:
        return numericKey(static_cast<double>(static_cast<int>(pick(200)) - 100) / 4);
      default: {
        std::string k(240, ' ');
        for (size_t i = 0; i < 240; i += 1 + pick(60)) k[i] = static_cast<char>('a' + pick(3));
        return k;
      }
    }
  };
  auto recnoFor = [&] { return pick(4) == 0 ? (1u << 24) + pick(1u << 26) : 1 + pick(5000); };

  auto checkAll = [&](CdxBag& b) {
    for (int t = 0; t < kTags; ++t) {
      std::vector<IndexEntry> want;
      for (const auto& [k, r] : model[t]) want.push_back({k, r});
      ASSERT_EQ(scanAll(b, t), want) << "tag " << t;
      if (want.empty()) {
        EXPECT_FALSE(b.first(t));
        EXPECT_FALSE(b.last(t));
        continue;
      }
      EXPECT_EQ(*b.first(t), want.front());
      EXPECT_EQ(*b.last(t), want.back());
      for (int probe = 0; probe < 50; ++probe) {
        const size_t i = pick(static_cast<uint32_t>(want.size()));
        const std::optional<IndexEntry> nx = b.next(t, want[i]);
        const std::optional<IndexEntry> pv = b.prev(t, want[i]);
        if (i + 1 < want.size()) {
          EXPECT_EQ(nx, want[i + 1]);
        } else {
          EXPECT_FALSE(nx);
        }
        if (i > 0) {
          EXPECT_EQ(pv, want[i - 1]);
        } else {
          EXPECT_FALSE(pv);
        }
        // Seek by a leading part of a key (whole key for numbers).
        const std::string lead = t == 2 ? want[i].key : want[i].key.substr(0, 1 + pick(6));
        auto it = std::find_if(want.begin(), want.end(),
                               [&](const IndexEntry& e) { return e.key.compare(0, lead.size(), lead) >= 0; });
        EXPECT_EQ(b.seek(t, lead), *it);
      }
    }
  };

  const int kOps = 50000;
  for (int op = 0; op < kOps; ++op) {
    const int t = static_cast<int>(pick(kTags));
    auto& m = model[t];
    if (!m.empty() && pick(100) < 45) {  // remove an existing entry (sometimes a missing one)
      auto it = m.begin();
      std::advance(it, pick(static_cast<uint32_t>(std::min<size_t>(m.size(), 64))) * (m.size() / 64 + 1) % m.size());
      if (pick(10) == 0) {
        bag->remove(t, it->first, it->second + 1);
        if (!m.count({it->first, it->second + 1})) continue;
        m.erase({it->first, it->second + 1});
        continue;
      }
      bag->remove(t, it->first, it->second);
      m.erase(it);
    } else {
      const std::string k = keyFor(t);
      const uint32_t r = recnoFor();
      bag->insert(t, k, r);
      const bool present = std::any_of(m.begin(), m.end(), [&](const auto& e) { return e.first == k; });
      if (t != 1 || !present) m.insert({k, r});
    }
    if (op % 10000 == 9999) {
      checkAll(*bag);
      if (::testing::Test::HasFatalFailure()) return;
    }
    if (op == kOps / 2) {  // persist and carry on with the reopened bag
      bag->close();
      bag = CdxBag::open(path, layout);
    }
  }
  bag->flush();
  auto again = CdxBag::open(path, layout, true);
  checkAll(*again);
}

TEST(CdxBag, RemovingEverythingFreesPagesForReuse) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf({{"K", 'C', 30, 0}});
  const auto path = dir / "R.CDX";
  auto bag = CdxBag::create(path, layout);
  bag->addTag("K", "K", false, cdxtest::noRecords());
  auto fill = [&] {
    for (uint32_t r = 1; r <= 3000; ++r) bag->insert(0, pad("key" + std::to_string(r * 7919 % 3001), 30), r);
  };
  fill();
  bag->flush();
  const auto full_size = std::filesystem::file_size(path);
  for (uint32_t r = 1; r <= 3000; ++r) bag->remove(0, pad("key" + std::to_string(r * 7919 % 3001), 30), r);
  EXPECT_FALSE(bag->first(0));
  bag->flush();
  {
    auto check = CdxBag::open(path, layout, true);  // the free list passes the open check
    EXPECT_FALSE(check->first(0));
  }
  fill();
  bag->close();
  EXPECT_EQ(std::filesystem::file_size(path), full_size);
  auto reopened = CdxBag::open(path, layout);
  EXPECT_EQ(scanAll(*reopened, 0).size(), 3000u);
}

TEST(CdxBag, BuildReplacesTheBagWholeInOneStep) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf({{"A", 'C', 4, 0}, {"B", 'N', 3, 0}});
  cdxtest::Records recs{&layout, {}};
  recs.add({{"A", "z"}, {"B", "3"}});
  recs.add({{"A", "y"}, {"B", "-1"}});
  const auto path = dir / "B.CDX";
  cdxtest::putFileBytes(path, "not an index bag at all");
  CdxBag::build(path, layout, {{"A", "UPPER(A)", false, 0}, {"B", "B", false, 0}}, recs.scan(), 2, false);
  EXPECT_FALSE(std::filesystem::exists(CdxBag::buildPath(path)));
  auto bag = CdxBag::open(path, layout);
  std::vector<IndexEntry> a = scanAll(*bag, 0);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], (IndexEntry{"Y   ", 2}));
  EXPECT_EQ(a[1], (IndexEntry{"Z   ", 1}));
  std::vector<IndexEntry> b = scanAll(*bag, 1);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].recno, 2u);
  EXPECT_EQ(numericKeyValue(b[1].key), 3.0);
  EXPECT_EQ(bag->seek(1, bag->expr(1).keyFromSeekText("3"))->recno, 1u);
  const CdxBag::Stamp st = bag->stamp();
  EXPECT_TRUE(st.present);
  EXPECT_EQ(st.record_count, 2u);
  EXPECT_FALSE(st.dirty);
}

TEST(CdxBag, StampAndCounterPersist) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf({{"A", 'C', 4, 0}});
  const auto path = dir / "S.CDX";
  auto bag = CdxBag::create(path, layout);
  bag->addTag("A", "A", false, cdxtest::noRecords());
  const uint32_t c0 = bag->changeCounter();
  bag->insert(0, "abcd", 1);
  bag->insert(0, "abce", 2);
  const uint32_t c1 = bag->changeCounter();
  EXPECT_GT(c1, c0);
  bag->setStamp(1234, true);
  bag->close();
  const std::string bytes = cdxtest::fileBytes(path);
  EXPECT_EQ(le32(bytes, 8), c1);
  EXPECT_EQ(bytes.substr(480, 4), "PKS1");
  EXPECT_EQ(le32(bytes, 484), 1234u);

  auto reader = CdxBag::open(path, layout, true);
  EXPECT_EQ(reader->stamp().record_count, 1234u);
  EXPECT_TRUE(reader->stamp().dirty);
  EXPECT_TRUE(reader->stamp().present);
  EXPECT_EQ(reader->changeCounter(), c1);
  EXPECT_THROW(reader->insert(0, "zzzz", 3), Error);

  // A writer changes the bag; the reader notices through the counter and
  // sees the new key after dropping its cache.
  auto writer = CdxBag::open(path, layout);
  writer->insert(0, "zzzz", 3);
  writer->flush();
  EXPECT_NE(reader->changeCounter(), c1);
  EXPECT_EQ(reader->last(0)->recno, 3u);
}

TEST(CdxBag, KeysAreCheckedAgainstTheTag) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf({{"A", 'C', 4, 0}});
  auto bag = CdxBag::create(dir / "K.CDX", layout);
  bag->addTag("A", "A", false, cdxtest::noRecords());
  EXPECT_THROW(bag->insert(0, "toolong", 1), Error);
  EXPECT_THROW(bag->insert(3, "abcd", 1), Error);
  EXPECT_THROW(bag->addTag("BAD NAME", "A", false, cdxtest::noRecords()), Error);
  EXPECT_THROW(bag->addTag("ELEVENCHARS", "A", false, cdxtest::noRecords()), Error);
  EXPECT_THROW(bag->addTag("X", "NOFIELD", false, cdxtest::noRecords()), Error);
  bag->insert(0, "ab", 1);  // a short key is padded with blanks
  EXPECT_EQ(bag->first(0)->key, "ab  ");
}

TEST(CdxBag, FailedTagBuildLeavesTheBagAsItWas) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf({{"A", 'C', 4, 0}});
  const auto path = dir / "F.CDX";
  auto bag = CdxBag::create(path, layout);
  bag->addTag("A", "A", false, cdxtest::noRecords());
  const RecordScan failing = [](const std::function<void(uint32_t, const uint8_t*)>&) {
    throw Error(Error::Code::Io, "table read failed");
  };
  EXPECT_THROW(bag->addTag("B", "A", false, failing), Error);
  EXPECT_EQ(bag->tags().size(), 1u);
  EXPECT_EQ(bag->tagIndex("B"), -1);
  bag->close();
  EXPECT_EQ(CdxBag::open(path, layout)->tags().size(), 1u);
}

// Bags written elsewhere: tags we cannot keep current are refused by name,
// tag names padded with NULs instead of blanks are read.
TEST(CdxBag, ForeignTagHeaders) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf({{"A", 'C', 4, 0}});
  const auto path = dir / "X.CDX";
  {
    auto bag = CdxBag::create(path, layout);
    bag->addTag("A", "A", false, cdxtest::noRecords());
    bag->insert(0, "abcd", 1);
  }
  const std::string good = cdxtest::fileBytes(path);
  const size_t h = 1536;  // the tag's header
  auto openFails = [&](const std::string& bytes) -> std::string {
    cdxtest::putFileBytes(path, bytes);
    try {
      CdxBag::open(path, layout);
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Usage);
      return e.what();
    }
    return "";
  };
  std::string with_for = good;
  with_for[h + 14] = static_cast<char>(with_for[h + 14] | 0x08);
  with_for.replace(h + 512 + 2, 5, std::string("A>\"b\"", 5));
  cdxtest::setLe16(with_for, h + 506, 6);
  EXPECT_NE(openFails(with_for).find("FOR"), std::string::npos);
  std::string descending = good;
  cdxtest::setLe16(descending, h + 502, 1);
  EXPECT_NE(openFails(descending).find("descending"), std::string::npos);

  // Directory entry for "A" rewritten with nine NULs stored instead of nine
  // trailing blanks: entry 1536 | 0 dup | 0 trail, key bytes at 502..511.
  std::string nul_padded = good;
  const size_t d = 1024;
  nul_padded.replace(d + 24, 3, std::string("\x00\x06\x00", 3));
  nul_padded.replace(d + 502, 10, std::string("A\0\0\0\0\0\0\0\0\0", 10));
  cdxtest::setLe16(nul_padded, d + 12, 488 - 3 - 10);
  cdxtest::putFileBytes(path, nul_padded);
  auto bag = CdxBag::open(path, layout);
  EXPECT_EQ(bag->tagIndex("a"), 0);
  EXPECT_EQ(bag->first(0)->key, "abcd");
}

// A bag with one tag NAME (field NAME, C 6) over three records, checked byte
// by byte. Derivation from the published layout:
//  - Directory header at 0: root 1024, free list -1, key length 10,
//    options 0xE0 (compact 0x20 | compound 0x40 | structural 0x80).
//  - Directory root leaf at 1024 (attributes 3 = root + leaf) with the one
//    key "NAME      " and record number 1536, the tag's header offset.
//    Key length 10 needs 4 bits for each count; 1536 needs 11 bits, so the
//    entry takes 3 bytes: 16 record bits, 4 duplicate, 4 trailing bits.
//    Entry value 1536 | 0 << 16 | 6 << 20 = 0x600600 -> bytes 00 06 60;
//    "NAME" (4 bytes, 6 trailing blanks cut) ends the page at 508..511;
//    free bytes 488 - 3 - 4 = 481.
//  - Tag header at 1536 (two pages): root 2560, key length 6, options 0x60,
//    expression pool "NAME\0" then "\0": lengths key 5, FOR 1, total 6.
//  - Tag root leaf at 2560. Keys in order "ALICE " (rec 2), "BOB   " (rec 1),
//    "BOBBY " (rec 3). Key length 6 needs 3 bits per count; record number 3
//    needs 2 bits; 3 bytes per entry, record bits 24 - 6 = 18, masks
//    0x3FFFF, 7, 7.
//      ALICE: dup 0, trail 1: 2 | 1 << 21 = 0x200002 -> 02 00 20, "ALICE" at 507..511
//      BOB:   dup 0, trail 3: 1 | 3 << 21 = 0x600001 -> 01 00 60, "BOB" at 504..506
//      BOBBY: dup 3 ("BOB"), trail 1: 3 | 3 << 18 | 1 << 21 = 0x2C0003 -> 03 00 2C,
//             "BY" at 502..503
//    free bytes 488 - 9 - 10 = 469.
TEST(CdxBag, TinyBagBytesFollowThePublishedLayout) {
  cdxtest::TempDir dir;
  const RecordLayout layout = cdxtest::layoutOf({{"NAME", 'C', 6, 0}});
  cdxtest::Records recs{&layout, {}};
  recs.add({{"NAME", "BOB"}});
  recs.add({{"NAME", "ALICE"}});
  recs.add({{"NAME", "BOBBY"}});
  const auto path = dir / "T.CDX";
  auto bag = CdxBag::create(path, layout);
  bag->addTag("NAME", "NAME", false, recs.scan());
  bag->close();
  const std::string b = cdxtest::fileBytes(path);
  ASSERT_EQ(b.size(), 3072u);
  auto bytes = [&](size_t at, size_t n) { return b.substr(at, n); };

  EXPECT_EQ(le32(b, 0), 1024u);
  EXPECT_EQ(le32(b, 4), 0xFFFFFFFFu);
  EXPECT_EQ(le16(b, 12), 10);
  EXPECT_EQ(static_cast<uint8_t>(b[14]), 0xE0);
  EXPECT_EQ(le16(b, 502), 0);

  const size_t d = 1024;
  EXPECT_EQ(le16(b, d + 0), 3);
  EXPECT_EQ(le16(b, d + 2), 1);
  EXPECT_EQ(le32(b, d + 4), 0xFFFFFFFFu);
  EXPECT_EQ(le32(b, d + 8), 0xFFFFFFFFu);
  EXPECT_EQ(le16(b, d + 12), 481);
  EXPECT_EQ(le32(b, d + 14), 0xFFFFu);
  EXPECT_EQ(bytes(d + 18, 6), std::string("\x0F\x0F\x10\x04\x04\x03", 6));
  EXPECT_EQ(bytes(d + 24, 3), std::string("\x00\x06\x60", 3));
  EXPECT_EQ(bytes(d + 508, 4), "NAME");

  const size_t h = 1536;
  EXPECT_EQ(le32(b, h + 0), 2560u);
  EXPECT_EQ(le32(b, h + 4), 0xFFFFFFFFu);
  EXPECT_EQ(le16(b, h + 12), 6);
  EXPECT_EQ(static_cast<uint8_t>(b[h + 14]), 0x60);
  EXPECT_EQ(le16(b, h + 502), 0);
  EXPECT_EQ(le16(b, h + 504), 6);
  EXPECT_EQ(le16(b, h + 506), 1);
  EXPECT_EQ(le16(b, h + 510), 5);
  EXPECT_EQ(bytes(h + 512, 6), std::string("NAME\0\0", 6));

  const size_t r = 2560;
  EXPECT_EQ(le16(b, r + 0), 3);
  EXPECT_EQ(le16(b, r + 2), 3);
  EXPECT_EQ(le16(b, r + 12), 469);
  EXPECT_EQ(le32(b, r + 14), 0x3FFFFu);
  EXPECT_EQ(bytes(r + 18, 6), std::string("\x07\x07\x12\x03\x03\x03", 6));
  EXPECT_EQ(bytes(r + 24, 9), std::string("\x02\x00\x20\x01\x00\x60\x03\x00\x2C", 9));
  EXPECT_EQ(bytes(r + 502, 10), "BYBOBALICE");
  EXPECT_EQ(bytes(r + 33, 502 - 33), std::string(502 - 33, '\0'));
}

}  // namespace
}  // namespace postkeep::xbase
