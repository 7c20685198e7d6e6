// A process killed at any point of a bag rebuild, or a disk that runs full
// during one, never leaves the table worse than before: the old bag or the
// new one, whole.
#include <gtest/gtest.h>

#include <functional>

#include "../file_faults.h"
#include "table_support.h"
#include "xbase/cdx_bag.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using postkeep::testing::FaultScope;
using postkeep::testing::FullDisk;
using postkeep::testing::KillAt;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

const std::vector<TagInfo>& postTags() {
  static const std::vector<TagInfo> tags = {
      {"FORUM", "FORUM", false, 0},
      {"AUTHOR", "AUTHOR", false, 0},
      {"TOPIC", "TOPIC", true, 0},
      {"DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", false, 0},
      {"MSGDATE", "DTOS(TDATE)+TTIME", false, 0},
  };
  return tags;
}

class RebuildCrashTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kPosts = 400;

  void SetUp() override {
    Table::create(dbf(), testing::postFields());
    auto t = Table::open(dbf(), OpenMode::Exclusive);
    for (uint32_t i = 1; i <= kPosts; ++i) {
      ASSERT_TRUE(t->appendBlank());
      t->setNumber("TOPICNO", 1000 + i / 3);
      t->setString("AUTHOR", "author " + std::to_string(i % 17));
      t->setString("TOPIC", "topic " + std::to_string(i / 3));
      t->setString("TDATE", "2024" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15");
      t->setString("TTIME", "10:00:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60));
      t->setString("BODY", "body of post " + std::to_string(i));
    }
    t->rebuildIndex(postTags());
    t->close();
    good_bag_ = readBytes(cdx());
  }

  std::filesystem::path dbf() const { return dir_ / "FORUM.DBF"; }
  std::filesystem::path cdx() const { return dir_ / "FORUM.CDX"; }

  // The table opens with its five tags (or the tags of the new bag), all
  // matching the records.
  void expectSound(size_t new_tags = postTags().size()) {
    auto t = Table::open(dbf(), OpenMode::Exclusive);
    EXPECT_EQ(t->recCount(), kPosts);
    const size_t tags = t->tags().size();
    ASSERT_TRUE(tags == postTags().size() || tags == new_tags) << tags << " tags";
    EXPECT_EQ(t->checkIndex(), std::vector<std::string>{});
    t->setOrder("MSGDATE");
    uint32_t n = 0;
    for (t->goTop(); !t->eof(); t->skip(1)) ++n;
    EXPECT_EQ(n, kPosts);
  }

  // Runs `work` once to count its disk operations, then once more for
  // every kill point, each time on the files as they were before.
  void killAtEveryPoint(const std::function<void()>& prepare, const std::function<void()>& work,
                        size_t new_tags = postTags().size()) {
    const std::string dbf_bytes = readBytes(dbf()), fpt_bytes = readBytes(dir_ / "FORUM.FPT");
    auto reset = [&] {
      writeBytes(dbf(), dbf_bytes);
      writeBytes(dir_ / "FORUM.FPT", fpt_bytes);
      writeBytes(cdx(), good_bag_);
      prepare();
    };
    reset();
    uint64_t ops = 0;
    {
      KillAt count(0);
      FaultScope scope(count);
      work();
      ops = count.seen();
    }
    ASSERT_GT(ops, 3u);
    for (uint64_t k = 1; k <= ops; ++k) {
      SCOPED_TRACE("killed at disk operation " + std::to_string(k) + " of " + std::to_string(ops));
      reset();
      {
        KillAt kill(k);
        FaultScope scope(kill);
        try {
          work();
        } catch (const Error& e) {
          EXPECT_EQ(e.code(), Error::Code::Io) << e.what();
        }
      }
      expectSound(new_tags);
      if (HasFailure()) return;
    }
  }

  ScratchDir dir_;
  std::string good_bag_;
};

TEST_F(RebuildCrashTest, KillDuringReindexLeavesTheOldBagOrTheNewOne) {
  killAtEveryPoint([] {}, [&] {
    auto t = Table::open(dbf(), OpenMode::Exclusive);
    t->reindex();
    t->close();
  });
}

TEST_F(RebuildCrashTest, KillDuringTheRebuildOfADamagedBagLeavesOneThatTheNextOpenRebuilds) {
  // A middle leaf page overwritten: the stamp says "being written", so the
  // open walks the bag, finds the damage and builds a new one.
  auto damage = [&] {
    std::string bytes = good_bag_;
    std::vector<size_t> leaves;  // pages that are leaves and not roots
    for (size_t page = 1024; page + 512 <= bytes.size(); page += 512)
      if (bytes[page] == 2 && bytes[page + 1] == 0) leaves.push_back(page);
    ASSERT_FALSE(leaves.empty());
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(leaves[leaves.size() / 2]), 512, '\xff');
    bytes[480 + 8] = 1;
    writeBytes(cdx(), bytes);
  };
  killAtEveryPoint(damage, [&] { Table::open(dbf(), OpenMode::Exclusive)->close(); });
}

TEST_F(RebuildCrashTest, KillWhileTagsAreAddedLeavesTheBagAsItWas) {
  killAtEveryPoint([&] {
    auto t = Table::open(dbf(), OpenMode::Exclusive);
    t->rebuildIndex({postTags()[0], postTags()[1], postTags()[2], postTags()[3], postTags()[4]});
    t->close();
  }, [&] {
    auto t = Table::open(dbf(), OpenMode::Exclusive);
    t->createTag("LINK", "LINK");
    t->close();
  }, postTags().size() + 1);
}

TEST_F(RebuildCrashTest, FullDiskDuringARebuildKeepsTheOldBagAndReportsTheSystemReason) {
  {
    auto t = Table::open(dbf(), OpenMode::Exclusive);
    FullDisk disk(4096);
    FaultScope scope(disk);
    try {
      t->reindex();
      FAIL() << "the rebuild needs more than 4 KB";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Io);
      EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_GT(disk.refused(), 0u);
    // The table goes on with its old bag, which still answers.
    t->setOrder("AUTHOR");
    t->goTop();
    EXPECT_FALSE(t->eof());
  }
  EXPECT_EQ(readBytes(cdx()), good_bag_);
  EXPECT_FALSE(std::filesystem::exists(CdxBag::buildPath(cdx())));
  expectSound();
}

}  // namespace
}  // namespace postkeep::xbase
