// Navigation in index order: the post table with its five tags.
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include "table_support.h"
#include "xbase/cdx_bag.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using testing::ScratchDir;

// Records 2 and 6 share all keys, record 4 has no date and record 5's topic needs six digits.
struct Post {
  int topic;
  const char* date;
  const char* time;
  const char* author;
  const char* title;
};

// Records 1..7 in this order.
const Post kPosts[] = {
    {12, "20230105", "10:00:00", "carol", "Printing"},  {7, "20221231", "23:59:59", "alice", "Re: Printing"},
    {12, "20230105", "09:00:00", "bob", "Printing"},    {3, "", "00:00:00", "dave", "No date"},
    {100001, "20240101", "08:00:00", "erin", "Big"},    {7, "20221231", "23:59:59", "alice", "Re: Printing"},
    {5, "20230601", "12:30:00", "bob", "Zebra"},
};

class OrderTest : public ::testing::Test {
 protected:
  // Deleted records are hidden here and in TearDown, since one test turns hiding off.
  void SetUp() override {
    setHideDeleted(true);
    Table::create(path_, testing::postFields());
    auto t = Table::open(path_, OpenMode::Exclusive, "FORUM");
    for (const Post& p : kPosts) {
      ASSERT_TRUE(t->appendBlank());
      t->setNumber("TOPICNO", p.topic);
      t->setString("TDATE", p.date);
      t->setString("TTIME", p.time);
      t->setString("AUTHOR", p.author);
      t->setString("TOPIC", p.title);
      t->setString("BODY", std::string("body of ") + p.author);
    }
    t->close();
    // As the index creation does: one tag at a time, closing the bag between.
    t = Table::open(path_, OpenMode::Exclusive, "FORUM");
    const std::pair<const char*, const char*> tags[] = {
        {"FORUM", "FORUM"}, {"AUTHOR", "AUTHOR"}, {"TOPIC", "TOPIC"},
        {"DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME"}, {"MSGDATE", "DTOS(TDATE)+TTIME"}};
    for (const auto& [name, expr] : tags) {
      t->createTag(name, expr, std::string(name) == "TOPIC");
      t->closeIndex();
    }
    t->close();
  }
  void TearDown() override { setHideDeleted(true); }

  // Tag names match case-insensitively: "msgdate" selects MSGDATE.
  std::unique_ptr<Table> openOrdered(const char* tag, OpenMode mode = OpenMode::Exclusive) {
    auto t = Table::open(path_, mode, "FORUM");
    t->setOrder(tag);
    return t;
  }

  static std::vector<uint32_t> walk(Table& t) {
    std::vector<uint32_t> seen;
    for (t.goTop(); !t.eof(); t.skip(1)) seen.push_back(t.recNo());
    return seen;
  }
  static std::vector<uint32_t> walkBack(Table& t) {
    std::vector<uint32_t> seen;
    // Stops at bof as well, since skipping back from the first record sets bof.
    for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1)) seen.push_back(t.recNo());
    return seen;
  }

  ScratchDir dir_;
  std::filesystem::path path_ = dir_ / "FORUM.DBF";
};

TEST_F(OrderTest, BagIsFoundAndDescribed) {
  auto t = Table::open(path_, OpenMode::Exclusive);
  ASSERT_TRUE(t->hasBag());
  EXPECT_EQ(t->bagPath(), dir_ / "FORUM.CDX");
  EXPECT_EQ(t->tableFlags(), 0x03);
  std::vector<TagInfo> tags = t->tags();
  ASSERT_EQ(tags.size(), 5u);
  EXPECT_EQ(tags[3].name, "DUPECHECK");
  EXPECT_EQ(tags[3].expression, "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME");
  // 5 digits of STRZERO + 8 of DTOS + 8 of TTIME = 21.
  EXPECT_EQ(tags[3].key_length, 21);
  EXPECT_TRUE(tags[2].unique);
  EXPECT_FALSE(tags[4].unique);
  // An empty order means record-number order.
  EXPECT_EQ(t->order(), "");
  EXPECT_TRUE(t->checkIndex().empty());
}

TEST_F(OrderTest, MsgdateOrdersByDateAndTimeThenRecord) {
  auto t = openOrdered("msgdate");
  EXPECT_EQ(t->order(), "MSGDATE");
  // The empty date sorts first; equal keys by record number.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{4, 2, 6, 3, 1, 7, 5}));
  EXPECT_EQ(walkBack(*t), (std::vector<uint32_t>{5, 7, 1, 3, 6, 2, 4}));
  t->goBottom();
  EXPECT_EQ(t->getString("AUTHOR"), "erin");  // the newest post
  t->goTop();
  // Skipping back from the top sets bof and stays on record 4.
  t->skip(-1);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recNo(), 4u);
  t->goTop();
  // From 4, three steps go 2, 6, 3; two back go 6, 2.
  t->skip(3);
  EXPECT_EQ(t->recNo(), 3u);
  t->skip(-2);
  EXPECT_EQ(t->recNo(), 2u);
  t->goBottom();
  t->skip(1);
  EXPECT_TRUE(t->eof());
  // Skipping back from eof lands on the last record in order, 5.
  t->skip(-1);
  EXPECT_EQ(t->recNo(), 5u);
}

TEST_F(OrderTest, HiddenRowsAndFiltersApplyInOrder) {
  auto t = openOrdered("MSGDATE");
  t->goTo(3);
  t->deleteRecord();
  t->goTo(4);
  t->deleteRecord();
  // Records 3 and 4 drop out of both walks once deleted.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 6, 1, 7, 5}));
  EXPECT_EQ(walkBack(*t), (std::vector<uint32_t>{5, 7, 1, 6, 2}));
  t->setFilter([](const RecordView& r) { return r.getString("AUTHOR") != "alice"; }, "AUTHOR <> 'alice'");
  // The filter also removes alice's records 2 and 6, and countVisible applies both rules.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 7, 5}));
  EXPECT_EQ(t->countVisible(), 3u);
  setHideDeleted(false);
  // With deleted records shown, 4 and 3 return in their key positions while the filter stays.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{4, 3, 1, 7, 5}));
}

// "Printing" (records 1 and 3) and "Re: Printing" (2 and 6) each appear once, under the lower
// record number.
TEST_F(OrderTest, UniqueTagShowsEachTitleOnce) {
  auto t = openOrdered("TOPIC");
  // "Big", "No date", "Printing" (record 1 first), "Re: Printing" (2), "Zebra".
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{5, 4, 1, 2, 7}));
  EXPECT_EQ(t->countVisible(), 5u);
  EXPECT_EQ(t->recCount(), 7u);
}

TEST_F(OrderTest, SeekFindsWholeAndLeadingKeys) {
  auto t = openOrdered("DUPECHECK");
  // "00012" + "20230105" + "09:00:00" is record 3's whole key.
  EXPECT_TRUE(t->seek("000122023010509:00:00"));
  EXPECT_TRUE(t->found());
  EXPECT_EQ(t->recNo(), 3u);
  EXPECT_TRUE(t->seek("00007"));  // leading part: the first of topic 7
  EXPECT_EQ(t->recNo(), 2u);
  t->skip(1);
  EXPECT_EQ(t->recNo(), 6u);
  // A failed seek clears found and leaves the table at eof.
  EXPECT_FALSE(t->seek("000122023010511:00:00"));
  EXPECT_FALSE(t->found());
  EXPECT_TRUE(t->eof());
  // Topic numbers above 99999 do not fit five places: asterisks.
  EXPECT_TRUE(t->seek("*****"));
  EXPECT_EQ(t->recNo(), 5u);
  // A hidden match is passed over for the next visible one.
  t->seek("00007");
  t->deleteRecord();
  EXPECT_TRUE(t->seek("000072022123123:59:59"));
  EXPECT_EQ(t->recNo(), 6u);
  t->deleteRecord();
  EXPECT_FALSE(t->seek("00007"));
  t->setOrder("");
  // Seeking needs an order, so natural order throws.
  EXPECT_THROW(t->seek("00007"), Error);
}

TEST_F(OrderTest, ChangedKeysMoveTheRecord) {
  auto t = openOrdered("MSGDATE");
  t->goTo(4);  // the empty date, first in order
  // Record 4 moves from first to last once its key changes to 20250101.
  t->setString("TDATE", "20250101");
  t->commit();
  t->goBottom();
  EXPECT_EQ(t->recNo(), 4u);
  t->skip(-1);
  EXPECT_EQ(t->recNo(), 5u);
  ASSERT_TRUE(t->appendBlank());
  // The appended record 8, dated 19990101, becomes first.
  t->setString("TDATE", "19990101");
  t->setString("TTIME", "00:00:01");
  t->commit();
  t->goTop();
  EXPECT_EQ(t->recNo(), 8u);
  EXPECT_TRUE(t->checkIndex().empty());
  t->close();
  // After reopening, the stored tag holds the same order, record 8 first and record 4 last.
  auto r = openOrdered("MSGDATE");
  EXPECT_TRUE(r->checkIndex().empty());
  EXPECT_EQ(walk(*r), (std::vector<uint32_t>{8, 2, 6, 3, 1, 7, 5, 4}));
}

// Writes made after closeIndex leave the bag behind the table; the next open must still give a tag
// that matches the records.
TEST_F(OrderTest, WritesWithTheBagDetachedMakeItStale) {
  {
    auto t = Table::open(path_, OpenMode::Exclusive);
    t->closeIndex();
    ASSERT_TRUE(t->appendBlank());
    t->setString("TDATE", "19000101");
    t->setString("AUTHOR", "aaron");
    t->goTo(7);
    // Changing a key without adding a record makes the record count alone unable to show the
    // change.
    t->setString("AUTHOR", "zed");  // same record count after this change
    t->close();
  }
  auto t = openOrdered("AUTHOR");
  EXPECT_TRUE(t->checkIndex().empty());
  t->goTop();
  EXPECT_EQ(t->getString("AUTHOR"), "aaron");
  t->goBottom();
  EXPECT_EQ(t->recNo(), 7u);
}

TEST_F(OrderTest, WriterThatNeverClosedLeavesABagThatIsRebuilt) {
  // The child writes through the bag and leaves with _exit, which skips the close and the
  // destructors.
  pid_t pid = fork();
  if (pid == 0) {
    try {
      auto t = Table::open(path_, OpenMode::Exclusive);
      t->goTo(1);
      t->setString("AUTHOR", "aaa first");
      t->appendBlank();
      t->setString("AUTHOR", "zzz last");
      t->commit();
    } catch (...) {
      _exit(2);
    }
    _exit(0);  // no close: the bag keeps its "being written" mark
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The parent requires the child to have finished its writes cleanly before checking the bag.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto t = openOrdered("AUTHOR");
  EXPECT_TRUE(t->checkIndex().empty());
  t->goTop();
  EXPECT_EQ(t->getString("AUTHOR"), "aaa first");
  t->goBottom();
  EXPECT_EQ(t->getString("AUTHOR"), "zzz last");
}

TEST_F(OrderTest, DamagedTreePagesAreRebuiltFromTheTagDefinitions) {
  // The order is taken before damage so the rebuilt tag can be compared with it.
  const std::vector<uint32_t> before = walk(*openOrdered("MSGDATE"));
  // A writer killed while flushing pages: the last page (a tree page of the
  // last tag) is garbage, the directory and the tag headers are intact.
  std::string bytes = testing::readBytes(dir_ / "FORUM.CDX");
  // The last 512 bytes become 0xFF.
  std::fill(bytes.end() - 512, bytes.end(), '\xff');
  testing::writeBytes(dir_ / "FORUM.CDX", bytes);

  auto t = openOrdered("MSGDATE");
  EXPECT_TRUE(t->checkIndex().empty());
  EXPECT_EQ(walk(*t), before);
  EXPECT_EQ(t->tags().size(), 5u);
}

TEST_F(OrderTest, BagWithUnreadableDirectoryIsReported) {
  std::string bytes = testing::readBytes(dir_ / "FORUM.CDX");
  // The first 16 bytes, where the tag directory is read, become 0xFF; this must be Corrupt, not a
  // rebuild.
  std::fill(bytes.begin(), bytes.begin() + 16, '\xff');
  testing::writeBytes(dir_ / "FORUM.CDX", bytes);
  try {
    Table::open(path_, OpenMode::Exclusive);
    FAIL() << "a bag without a readable directory must not open";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::Corrupt);
  }
}

TEST_F(OrderTest, CheckReportsDifferencesAndReindexMends) {
  {
    RecordLayout layout = RecordLayout::fromFields(Table::open(path_, OpenMode::Exclusive)->fields());
    auto bag = CdxBag::open(dir_ / "FORUM.CDX", layout);
    int tag = bag->tagIndex("AUTHOR");
    // Keys are padded to AUTHOR's 40 bytes: bob's entry for record 3 is removed and a false
    // mallory entry for record 2 added.
    bag->remove(tag, std::string("bob") + std::string(37, ' '), 3);
    bag->insert(tag, std::string("mallory") + std::string(33, ' '), 2);
    bag->close();
  }
  auto t = Table::open(path_, OpenMode::Exclusive);
  std::vector<std::string> diffs = t->checkIndex();
  // One difference per change: the missing key names the tag and record 3, the extra one names
  // mallory.
  ASSERT_EQ(diffs.size(), 2u);
  EXPECT_NE(diffs[0].find("AUTHOR"), std::string::npos);
  EXPECT_NE(diffs[0].find("record 3"), std::string::npos);
  EXPECT_NE(diffs[1].find("mallory"), std::string::npos);
  t->reindex();
  EXPECT_TRUE(t->checkIndex().empty());
}

// Two shared handles on one table: the writer's committed key must be found by the reader's next
// seek.
TEST_F(OrderTest, SharedReadersSeeAnotherWritersKeys) {
  auto reader = openOrdered("DUPECHECK", OpenMode::Shared);
  auto writer = openOrdered("DUPECHECK", OpenMode::Shared);
  EXPECT_FALSE(reader->seek("00042"));
  ASSERT_TRUE(writer->appendBlank());
  writer->setNumber("TOPICNO", 42);
  writer->setString("AUTHOR", "shared");
  writer->commit();
  EXPECT_TRUE(reader->seek("00042"));
  EXPECT_EQ(reader->getString("AUTHOR"), "shared");
  // The new record is number 8, after the seven of SetUp.
  EXPECT_EQ(reader->recNo(), 8u);
  writer->close();
  reader->close();
  EXPECT_TRUE(Table::open(path_, OpenMode::Exclusive)->checkIndex().empty());
}

TEST_F(OrderTest, EvalKeyUsesTheBagsDialect) {
  auto t = Table::open(path_, OpenMode::Exclusive);
  t->goTo(5);
  // Record 5's topic 100001 overflows five places, giving the same asterisks as in the DUPECHECK
  // tag.
  EXPECT_EQ(t->evalKey("STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME"), "*****2024010108:00:00");
  EXPECT_EQ(t->evalKey("DTOS(TDATE)"), "20240101");
}

}  // namespace
}  // namespace postkeep::xbase
