// Damaged bags: every fault is reported as Error(Corrupt) naming the file,
// never a crash or an endless walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cdx_support.h"
#include "xbase/cdx_bag.h"
#include "xbase/error.h"

namespace postkeep::xbase {
namespace {

using cdxtest::be32;
using cdxtest::le16;
using cdxtest::le32;
using cdxtest::setBe32;
using cdxtest::setLe16;
using cdxtest::setLe32;

constexpr size_t kKeyLength = 21;
constexpr size_t kEntry = kKeyLength + 8;  // interior entry
constexpr size_t kTagHeader = 1536;        // the first tag's header follows the directory root

// A bag of one tag with 3000 keys: three levels (17 entries per interior node).
class CorruptBag : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bag = CdxBag::create(path_, layout_);
    bag->addTag("K", "K", false, cdxtest::noRecords());
    for (uint32_t r = 1; r <= 3000; ++r) {
      std::string k = "key" + std::to_string(r * 7 % 3001);
      k.resize(kKeyLength, ' ');
      bag->insert(0, k, r);
    }
    bag->close();
    good_ = cdxtest::fileBytes(path_);
    root_ = le32(good_, kTagHeader);
    ASSERT_EQ(le16(good_, root_), 1) << "root should be an interior node";
    inner_ = be32(good_, root_ + 12 + kKeyLength + 4);
    ASSERT_EQ(le16(good_, inner_), 0) << "a second interior level";
    leaf_ = be32(good_, inner_ + 12 + kKeyLength + 4);
    ASSERT_EQ(le16(good_, leaf_), 2);
    leaf2_ = le32(good_, leaf_ + 8);
    ASSERT_NE(leaf2_, 0xFFFFFFFFu);
  }

  // Applies the damage and expects open to report it.
  void expectCorrupt(const std::function<void(std::string&)>& damage) {
    std::string bytes = good_;
    damage(bytes);
    cdxtest::putFileBytes(path_, bytes);
    try {
      auto bag = CdxBag::open(path_, layout_);
      ADD_FAILURE() << "opened a damaged bag";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Corrupt) << e.what();
      EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos) << e.what();
    }
  }

  cdxtest::TempDir dir_;
  std::filesystem::path path_ = dir_ / "C.CDX";
  RecordLayout layout_ = cdxtest::layoutOf({{"K", 'C', kKeyLength, 0}});
  std::string good_;
  uint32_t root_ = 0, inner_ = 0, leaf_ = 0, leaf2_ = 0;
};

TEST_F(CorruptBag, IntactBagOpens) {
  auto bag = CdxBag::open(path_, layout_);
  size_t n = 0;
  bag->scan(0, [&](const IndexEntry&) { ++n; });
  EXPECT_EQ(n, 3000u);
}

TEST_F(CorruptBag, RootOutsideTheFile) {
  expectCorrupt([&](std::string& b) { setLe32(b, kTagHeader, static_cast<uint32_t>(b.size() + 512)); });
  expectCorrupt([&](std::string& b) { setLe32(b, kTagHeader, root_ + 3); });
  expectCorrupt([&](std::string& b) { setLe32(b, kTagHeader, 0); });
  expectCorrupt([&](std::string& b) { setLe32(b, 0, static_cast<uint32_t>(b.size())); });  // directory root
}

TEST_F(CorruptBag, SiblingLoop) {
  // The second leaf points right back to the first.
  expectCorrupt([&](std::string& b) { setLe32(b, leaf2_ + 8, leaf_); });
  // A leaf that is its own right sibling.
  expectCorrupt([&](std::string& b) { setLe32(b, leaf_ + 8, leaf_); });
}

TEST_F(CorruptBag, ChildPointerLoops) {
  expectCorrupt([&](std::string& b) { setBe32(b, root_ + 12 + kKeyLength + 4, root_); });    // itself
  expectCorrupt([&](std::string& b) { setBe32(b, inner_ + 12 + kKeyLength + 4, root_); });   // its parent
  expectCorrupt([&](std::string& b) { setBe32(b, inner_ + 12 + kEntry + kKeyLength + 4, leaf_); });  // twice
  expectCorrupt([&](std::string& b) { setBe32(b, inner_ + 12 + kKeyLength + 4, kTagHeader); });  // a header
}

TEST_F(CorruptBag, KeyCountTooLarge) {
  expectCorrupt([&](std::string& b) { setLe16(b, leaf_ + 2, 0xFFFF); });
  expectCorrupt([&](std::string& b) { setLe16(b, root_ + 2, 18); });
  expectCorrupt([&](std::string& b) { setLe16(b, inner_ + 2, 0); });
}

TEST_F(CorruptBag, TruncatedFile) {
  expectCorrupt([&](std::string& b) { b.resize(b.size() - 2048); });
  expectCorrupt([&](std::string& b) { b.resize(700); });
  expectCorrupt([&](std::string& b) { b.resize(kTagHeader + 600); });
}

TEST_F(CorruptBag, BadHeadersAndFreeList) {
  expectCorrupt([&](std::string& b) { setLe16(b, kTagHeader + 12, 0); });    // key length 0
  expectCorrupt([&](std::string& b) { setLe16(b, kTagHeader + 12, 300); });  // beyond 240
  expectCorrupt([&](std::string& b) { setLe16(b, kTagHeader + 12, 20); });   // not the expression's length
  expectCorrupt([&](std::string& b) { setLe32(b, 4, leaf_); });              // free list into the tree
  expectCorrupt([&](std::string& b) {                                       // free list in a loop
    const uint32_t page = static_cast<uint32_t>(b.size());
    b.append(512, '\0');
    setLe32(b, page, page);
    setLe32(b, 4, page);
  });
  // The directory names a tag header outside the file: directory entries are
  // 3 bytes with 16 record bits here.
  expectCorrupt([&](std::string& b) {
    b[1024 + 24] = '\x00';
    b[1024 + 25] = '\xFE';
  });
}

TEST_F(CorruptBag, LeafAndInteriorMixedOnOneLevel) {
  // The root's second child becomes a leaf's page while its first is interior.
  expectCorrupt([&](std::string& b) { setBe32(b, root_ + 12 + kEntry + kKeyLength + 4, leaf2_); });
}

// An open that trusts the bag does not walk its free list: a list that leads
// into a tree must not hand out the page in use. The victim is an inner
// interior node off the edges (not read by the open); its first bytes
// (attribute 0, then its key count) read as a page offset, and the file is
// made long enough for that page to exist, as a free page ending the list.
TEST_F(CorruptBag, FreeListIntoATreeHandsOutNoPageInUse) {
  const uint32_t victim = be32(good_, root_ + 12 + kEntry + kKeyLength + 4);  // the root's second child
  ASSERT_EQ(le16(good_, victim), 0);
  std::string bytes = good_;
  const uint32_t after = le32(good_, victim);
  bytes.resize(std::max<size_t>(bytes.size(), size_t{after} + 512), '\0');
  setLe32(bytes, after, 0xFFFFFFFFu);
  setLe32(bytes, 4, victim);
  cdxtest::putFileBytes(path_, bytes);
  auto bag = CdxBag::open(path_, layout_, false, CdxBag::Check::Edges);
  bool reported = false;
  for (uint32_t r = 5000; r < 5500 && !reported; ++r) {
    std::string k = "zz" + std::to_string(r);  // at the right end: the last leaf splits
    k.resize(kKeyLength, ' ');
    try {
      bag->insert(0, k, r);
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Corrupt) << e.what();
      reported = true;
    }
  }
  EXPECT_TRUE(reported);
  if (reported)
    bag->discard();  // as the table does with a bag found damaged
  else
    bag->close();
  EXPECT_EQ(cdxtest::fileBytes(path_).substr(victim, 512), good_.substr(victim, 512));
}

// A reader that reloads after another process changed the bag does not walk
// every page again; its walks are bounded all the same.
TEST_F(CorruptBag, WalksAfterReloadAreBounded) {
  auto reader = CdxBag::open(path_, layout_, true);
  uint32_t bump = 0;
  auto damageAndReload = [&](const std::function<void(std::string&)>& damage) {
    std::string bytes = good_;
    damage(bytes);
    setLe32(bytes, 8, le32(bytes, 8) + ++bump);  // the change counter moved
    cdxtest::putFileBytes(path_, bytes);
    reader->changeCounter();
  };
  auto isCorrupt = [](const std::function<void()>& walk) {
    try {
      walk();
    } catch (const Error& e) {
      return e.code() == Error::Code::Corrupt;
    }
    return false;
  };
  damageAndReload([&](std::string& b) { setLe32(b, leaf2_ + 8, leaf_); });
  EXPECT_TRUE(isCorrupt([&] { reader->scan(0, [](const IndexEntry&) {}); }));
  damageAndReload([&](std::string& b) { setBe32(b, inner_ + 12 + kKeyLength + 4, root_); });
  EXPECT_TRUE(isCorrupt([&] { reader->first(0); }));
  std::string k = "key1";
  k.resize(kKeyLength, ' ');
  EXPECT_TRUE(isCorrupt([&] { reader->seek(0, "key"); }));
  EXPECT_TRUE(isCorrupt([&] { reader->prev(0, IndexEntry{k, 1}); }));
}

}  // namespace
}  // namespace postkeep::xbase
