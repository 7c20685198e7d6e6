// The open trusts a bag whose stamp says that it matches the table and looks
// only at its edges. Damage in the middle of such a bag shows when its page
// is read: a clear Error(Corrupt), never a crash or rows silently wrong, and
// the next open rebuilds the bag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "cdx_support.h"
#include "table_support.h"
#include "xbase/cdx_leaf.h"
#include "xbase/cursor.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using cdxtest::le16;
using cdxtest::le32;
using testing::ScratchDir;

constexpr int kRecords = 2000;
constexpr uint16_t kKeyLength = 12;
constexpr size_t kStampFlags = 488;  // in the directory header: 0x01 while a writer has the bag open

class BagTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setHideDeleted(true);
    Table::create(path_, {{"K", 'C', kKeyLength, 0}, {"N", 'N', 6, 0}});
    auto t = Table::open(path_, OpenMode::Exclusive);
    for (int i = 1; i <= kRecords; ++i) {
      ASSERT_TRUE(t->appendBlank());
      char key[16];
      std::snprintf(key, sizeof key, "key%07d", i * 37 % kRecords);
      t->setString("K", key);
      t->setNumber("N", i);
    }
    t->createTag("K", "K");
    t->setOrder("K");
    for (t->goTop(); !t->eof(); t->skip(1)) order_.push_back(t->recNo());
    t->close();
    good_ = cdxtest::fileBytes(cdx_);
    // A leaf in the middle of the tag (neither first nor last): the open
    // does not read it.
    std::vector<uint32_t> inner;
    for (uint32_t off = 1024; off + 512 <= good_.size(); off += 512)
      if (le16(good_, off) == 2 && le32(good_, off + 4) != 0xFFFFFFFFu && le32(good_, off + 8) != 0xFFFFFFFFu)
        inner.push_back(off);
    ASSERT_GT(inner.size(), 10u);
    leaf_ = inner[inner.size() / 2];
  }

  // Rewrites the chosen leaf after changing its decoded entries.
  void changeLeaf(std::string& bytes, const std::function<void(cdx::Node&)>& change) {
    cdx::Node node;
    node.offset = leaf_;
    node.format = cdx::KeyFormat{kKeyLength, ' '};
    auto* page = reinterpret_cast<uint8_t*>(bytes.data() + leaf_);
    cdx::decodeLeaf(page, node);
    change(node);
    cdx::leafRecount(node);
    cdx::encodeLeaf(node, page);
  }

  ScratchDir dir_;
  std::filesystem::path path_ = dir_ / "T.DBF";
  std::filesystem::path cdx_ = dir_ / "T.CDX";
  std::string good_;
  uint32_t leaf_ = 0;
  std::vector<uint32_t> order_;  // the records in key order
};

// Walks with `next` until the end or an error; the records seen go to `seen`.
// Returns whether the walk ended in Error(Corrupt) naming the bag.
bool walkUntilDamage(const std::function<bool(std::vector<uint32_t>&)>& next, std::vector<uint32_t>& seen,
                     const std::filesystem::path& bag) {
  try {
    while (next(seen)) {
    }
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::Corrupt) << e.what();
    EXPECT_NE(std::string(e.what()).find(bag.string()), std::string::npos) << e.what();
    return e.code() == Error::Code::Corrupt;
  }
  return false;
}

TEST_F(BagTrustTest, DamageInATrustedBagIsFoundWhenRead) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool key_walk_sees_it;  // the key walk reads no record, so it cannot tell a key from another record's
  };
  const Case cases[] = {
      {"a page of 0xFF", [&](std::string& b) { std::fill_n(b.begin() + leaf_, 512, '\xff'); }, true},
      {"a page of zeros", [&](std::string& b) { std::fill_n(b.begin() + leaf_, 512, '\0'); }, true},
      {"keys out of order",
       [&](std::string& b) {
         changeLeaf(b, [](cdx::Node& n) { std::swap_ranges(n.keys.begin(), n.keys.begin() + kKeyLength,
                                                           n.keys.begin() + kKeyLength); });
       },
       true},
      {"a record number past the table",
       [&](std::string& b) { changeLeaf(b, [](cdx::Node& n) { n.recnos[2] = kRecords + 500; }); }, true},
      {"the record numbers of two keys swapped",
       [&](std::string& b) { changeLeaf(b, [](cdx::Node& n) { std::swap(n.recnos[0], n.recnos[1]); }); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good_;
    c.damage(bytes);
    cdxtest::putFileBytes(cdx_, bytes);
    {
      auto t = Table::open(path_, OpenMode::Exclusive);  // trusted: the damage is not read yet
      t->setOrder("K");
      std::vector<uint32_t> seen;
      bool first = true;
      EXPECT_TRUE(walkUntilDamage(
          [&](std::vector<uint32_t>& s) {
            first ? t->goTop() : t->skip(1);
            first = false;
            if (t->eof()) return false;
            s.push_back(t->recNo());
            return true;
          },
          seen, cdx_));
      // What came before the damage was right.
      ASSERT_LE(seen.size(), order_.size());
      EXPECT_TRUE(std::equal(seen.begin(), seen.end(), order_.begin()));

      Cursor cursor(*t);
      cursor.setOrder("K");
      seen.clear();
      bool back = true;
      EXPECT_TRUE(walkUntilDamage(
          [&](std::vector<uint32_t>& s) {
            back ? cursor.goBottom() : cursor.skip(-1);
            back = false;
            if (cursor.eof() || cursor.bof()) return false;
            s.push_back(cursor.recNo());
            return true;
          },
          seen, cdx_));
      EXPECT_TRUE(std::equal(seen.begin(), seen.end(), order_.rbegin()));

      seen.clear();
      cursor.startKeyWalk(Cursor::KeyWalk::FromTop);
      EXPECT_EQ(walkUntilDamage([&](std::vector<uint32_t>& s) { return cursor.nextKeys(s, 100) == 100; }, seen, cdx_),
                c.key_walk_sees_it);
    }
    // The damage marked the bag: the next open rebuilds it.
    auto t = Table::open(path_, OpenMode::Exclusive);
    EXPECT_TRUE(t->checkIndex().empty());
    t->setOrder("K");
    std::vector<uint32_t> walked;
    for (t->goTop(); !t->eof(); t->skip(1)) walked.push_back(t->recNo());
    EXPECT_EQ(walked, order_);
  }
}

// A free list that points into a tree: the first write that needs a page
// reports the damage instead of overwriting a leaf in use.
TEST_F(BagTrustTest, DamagedFreeListHandsOutNoPageInUse) {
  std::string bytes = good_;
  cdxtest::setLe32(bytes, 4, leaf_);  // the directory header's free list
  cdxtest::putFileBytes(cdx_, bytes);
  {
    auto t = Table::open(path_, OpenMode::Exclusive);
    t->setOrder("K");
    bool reported = false;
    for (int i = 0; i < 200 && !reported; ++i) {
      ASSERT_TRUE(t->appendBlank());
      t->setString("K", "zzz" + std::to_string(1000 + i));  // at the right end: splits need new pages
      try {
        t->commit();
      } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::Code::Corrupt) << e.what();
        reported = true;
      }
    }
    EXPECT_TRUE(reported);
  }
  EXPECT_EQ(cdxtest::fileBytes(cdx_).substr(leaf_, 512), good_.substr(leaf_, 512));
  auto t = Table::open(path_, OpenMode::Exclusive);
  EXPECT_TRUE(t->checkIndex().empty());
  EXPECT_GT(t->recCount(), static_cast<uint32_t>(kRecords));
}

TEST_F(BagTrustTest, BagThatMayBeStaleIsCheckedWholeAtOpen) {
  struct Case {
    const char* what;
    OpenOptions options;
    bool dirty_stamp;
  };
  const Case cases[] = {
      {"stamp says a writer had it open", OpenOptions{}, true},
      {"whole check asked for", OpenOptions{true, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good_;
    std::fill_n(bytes.begin() + leaf_, 512, '\xff');
    if (c.dirty_stamp) bytes[kStampFlags] = 1;
    cdxtest::putFileBytes(cdx_, bytes);
    auto t = Table::open(path_, OpenMode::Exclusive, {}, c.options);  // found and rebuilt here
    t->setOrder("K");
    std::vector<uint32_t> walked;
    for (t->goTop(); !t->eof(); t->skip(1)) walked.push_back(t->recNo());
    EXPECT_EQ(walked, order_);
  }
}

}  // namespace
}  // namespace postkeep::xbase
