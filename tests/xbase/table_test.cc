// Table behaviour in record order: fields, navigation, deletion marks,
// filters, appending from another table, work areas.
#include <gtest/gtest.h>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::xbase {
namespace {

using testing::ScratchDir;

class TableTest : public ::testing::Test {
 protected:
  // setHideDeleted takes no table, so it is a setting shared across tables; setting it on both
  // sides keeps one test's choice from leaking into the next.
  void SetUp() override { setHideDeleted(true); }
  void TearDown() override { setHideDeleted(true); }

  // Five posts, TOPICNO 1..5, records 2 and 4 marked deleted.
  std::unique_ptr<Table> fivePosts(bool delete_some = true) {
    Table::create(dir_ / "FORUM.DBF", testing::postFields());
    auto t = Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_TRUE(t->appendBlank());
      t->setNumber("TOPICNO", i);
      t->setString("AUTHOR", "author " + std::to_string(i));
      if (delete_some && i % 2 == 0) t->deleteRecord();
    }
    // appendBlank writes the record before it, so only the fifth record is still pending here.
    t->commit();
    return t;
  }

  std::vector<uint32_t> walk(Table& t) {
    std::vector<uint32_t> seen;
    for (t.goTop(); !t.eof(); t.skip(1)) seen.push_back(t.recNo());
    return seen;
  }
  std::vector<uint32_t> walkBack(Table& t) {
    std::vector<uint32_t> seen;
    // The eof check also ends the walk, because goBottom on a table with nothing visible leaves
    // eof set rather than bof.
    for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1)) seen.push_back(t.recNo());
    return seen;
  }

  ScratchDir dir_;
};

TEST_F(TableTest, FieldsRoundTripThroughTheFile) {
  Table::create(dir_ / "FORUM.DBF", testing::postFields());
  {
    auto t = Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive);
    EXPECT_EQ(t->alias(), "FORUM");
    ASSERT_TRUE(t->appendBlank());
    t->setNumber("topicno", 4711);
    t->setDate("TDATE", Date::fromYmd(2023, 12, 31));
    t->setString("TTIME", "23:59:58");
    t->setString("AUTHOR", "Jürgen");
    t->setString("BODY", "line 1\r\nline 2  ");
    t->setString("NOOFMSG", " 12 ");
    ASSERT_TRUE(t->appendBlank());  // commits the first record
    t->close();
  }
  auto t = Table::open(dir_ / "FORUM.DBF", OpenMode::Shared, "posts");
  EXPECT_EQ(t->alias(), "POSTS");
  EXPECT_EQ(t->recCount(), 2u);
  EXPECT_EQ(t->versionByte(), 0xF5);
  EXPECT_EQ(t->tableFlags() & 0x02, 0x02);
  EXPECT_EQ(t->lastUpdate(), Date::today());
  t->goTo(1);
  EXPECT_DOUBLE_EQ(t->getNumber("TOPICNO"), 4711);
  // Raw text keeps the stored form: 4711 sits right-aligned in the six-wide field as two blanks
  // and four digits.
  EXPECT_EQ(t->getRaw("TOPICNO"), "  4711");
  EXPECT_DOUBLE_EQ(t->getNumber("NOOFMSG"), 12);
  EXPECT_EQ(t->getDate("TDATE"), Date::fromYmd(2023, 12, 31));
  EXPECT_EQ(t->getRaw("TDATE"), "20231231");
  EXPECT_EQ(t->getString("AUTHOR"), "Jürgen");
  // AUTHOR is padded with blanks to its width of 40 bytes, and getString trims that padding off.
  EXPECT_EQ(t->getRaw("AUTHOR").size(), 40u);
  // Memo text comes back byte for byte, with its trailing blanks and CR LF.
  EXPECT_EQ(t->getRaw("BODY"), "line 1\r\nline 2  ");
  EXPECT_EQ(t->getString("CODE"), "");
  t->goTo(2);
  EXPECT_TRUE(t->getDate("TDATE").empty());
  // A date that was never set is stored as eight blanks and reads as an empty Date.
  EXPECT_EQ(t->getRaw("TDATE"), "        ");
  EXPECT_DOUBLE_EQ(t->getNumber("TOPICNO"), 0);
  // fieldIndex ignores case and counts from zero, so BODY, the fourteenth of postFields, is 13.
  EXPECT_EQ(t->fieldIndex("body"), 13);
  EXPECT_EQ(t->fieldIndex("NOPE"), -1);
}

TEST_F(TableTest, WrongAssignmentsAreUsageErrors) {
  auto t = fivePosts(false);
  t->goTo(1);
  auto usage = [&](auto&& fn, const char* what) {
    try {
      fn();
      ADD_FAILURE() << what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), Error::Code::Usage) << what;
    }
  };
  usage([&] { t->setString("NOPE", "x"); }, "unknown field");
  usage([&] { t->setString("TOPICNO", "12a"); }, "not a number");
  // February 30 has the right digit form but is not a real calendar date.
  usage([&] { t->setString("TDATE", "20230230"); }, "impossible date");
  usage([&] { t->setNumber("AUTHOR", 1); }, "number into C");
  usage([&] { t->getDate("AUTHOR"); }, "date of C");
  // Record 99 lies beyond the five records, so the table goes to end of file, where writes are
  // refused.
  t->goTo(99);
  EXPECT_TRUE(t->eof());
  usage([&] { t->setString("AUTHOR", "x"); }, "write at end of file");
}

TEST_F(TableTest, MovingWritesPendingChanges) {
  auto t = fivePosts(false);
  t->goTo(3);
  t->setString("AUTHOR", "changed");
  // Moving away stores the pending change of record 3 without an explicit commit.
  t->goTo(1);
  t->close();
  auto r = Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive);
  r->goTo(3);
  EXPECT_EQ(r->getString("AUTHOR"), "changed");
}

TEST_F(TableTest, HiddenDeletedRowsAreSkippedEverywhere) {
  auto t = fivePosts();
  EXPECT_EQ(t->recCount(), 5u);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(walkBack(*t), (std::vector<uint32_t>{5, 3, 1}));
  EXPECT_EQ(t->countVisible(), 3u);

  t->goTop();
  t->skip(-1);
  EXPECT_TRUE(t->bof());
  EXPECT_FALSE(t->eof());
  // Skipping back from the first visible record sets bof, but the position stays on record 1 and
  // eof stays false.
  EXPECT_EQ(t->recNo(), 1u);

  t->goTop();
  // skip counts visible records only, so two steps from record 1 pass the hidden records 2 and 4
  // and land on 5.
  t->skip(2);
  EXPECT_EQ(t->recNo(), 5u);
  t->skip(1);
  EXPECT_TRUE(t->eof());
  // Past the last record, recNo is recCount plus one, here 6.
  EXPECT_EQ(t->recNo(), 6u);
  // Stepping back from end of file lands on the last visible record.
  t->skip(-1);
  EXPECT_EQ(t->recNo(), 5u);
  t->skip(10);
  EXPECT_TRUE(t->eof());

  // goTo is physical: it reaches a deleted record.
  t->goTo(2);
  EXPECT_EQ(t->recNo(), 2u);
  EXPECT_TRUE(t->deleted());
  // skip from a hidden record still moves to the next visible one, record 3.
  t->skip(1);
  EXPECT_EQ(t->recNo(), 3u);

  setHideDeleted(false);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(t->countVisible(), 5u);
  t->goTo(2);
  t->recall();
  setHideDeleted(true);
  // After recall, record 2 is visible again, while record 4 keeps its mark.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 3, 5}));

  // A deleted first record: goTop lands on the second.
  t->goTo(1);
  t->deleteRecord();
  t->goTop();
  EXPECT_EQ(t->recNo(), 2u);
}

TEST_F(TableTest, CountVisibleKeepsThePosition) {
  auto t = fivePosts();
  t->goTo(3);
  // countVisible finds records 1, 3 and 5, then returns to record 3 with its field values intact.
  EXPECT_EQ(t->countVisible(), 3u);
  EXPECT_EQ(t->recNo(), 3u);
  EXPECT_DOUBLE_EQ(t->getNumber("TOPICNO"), 3);
}

TEST_F(TableTest, FilterLimitsNavigationAndCounts) {
  auto t = fivePosts(false);
  t->setFilter([](const RecordView& r) { return r.getNumber("TOPICNO") >= 2 && r.getNumber("TOPICNO") != 4; },
               "TOPICNO >= 2 .AND. TOPICNO <> 4");
  EXPECT_TRUE(t->hasFilter());
  EXPECT_EQ(t->filterText(), "TOPICNO >= 2 .AND. TOPICNO <> 4");
  // fivePosts(false) deletes nothing, so the filter alone removes records 1 and 4.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 3, 5}));
  EXPECT_EQ(walkBack(*t), (std::vector<uint32_t>{5, 3, 2}));
  EXPECT_EQ(t->countVisible(), 3u);
  t->goTo(3);
  t->deleteRecord();
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{2, 5}));  // filter and hidden rows together
  t->goTo(1);
  EXPECT_EQ(t->recNo(), 1u);  // goTo ignores the filter
  t->setFilter([](const RecordView&) { return false; }, "none");
  t->goTop();
  EXPECT_TRUE(t->eof());
  // When no record passes the filter, goTop sets eof and bof together.
  EXPECT_TRUE(t->bof());
  t->clearFilter();
  EXPECT_FALSE(t->hasFilter());
  EXPECT_EQ(t->filterText(), "");
  // Record 3 is still deleted after the filter is cleared, so it is the only record missing.
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 4, 5}));
}

TEST_F(TableTest, EmptyTableIsAtBothEnds) {
  Table::create(dir_ / "E.DBF", {{"A", 'C', 3, 0}});
  auto t = Table::open(dir_ / "E.DBF", OpenMode::Exclusive);
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  // An empty table sits on record 1, one past its zero records, and is at eof and bof at once.
  EXPECT_EQ(t->recNo(), 1u);
  t->goBottom();
  EXPECT_TRUE(t->eof());
  t->skip(-1);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->countVisible(), 0u);
  // At eof a field reads as blanks of its width, three here.
  EXPECT_EQ(t->getRaw("A"), "   ");
}

TEST_F(TableTest, AppendFromMatchesFieldsByName) {
  Table::create(dir_ / "OLD.DBF", {{"TOPICNO", 'N', 6, 0},
                                   {"AUTHOR", 'C', 10, 0},
                                   {"BODY", 'M', 10, 0},
                                   {"GONE", 'C', 5, 0},
                                   {"NOOFMSG", 'N', 8, 2},
                                   {"TOPIC", 'M', 10, 0}});
  {
    auto old = Table::open(dir_ / "OLD.DBF", OpenMode::Exclusive);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(old->appendBlank());
      old->setNumber("TOPICNO", 100 + i);
      old->setString("AUTHOR", "a" + std::to_string(i));
      old->setString("BODY", "body of " + std::to_string(i) + std::string(200, '.'));
      old->setString("GONE", "x");
      old->setNumber("NOOFMSG", i + 0.25);
      old->setString("TOPIC", "a memo topic " + std::to_string(i));
      if (i == 2) old->deleteRecord();
    }
    old->close();
  }
  Table::create(dir_ / "FORUM.DBF", testing::postFields());
  auto t = Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive);
  // appendFrom pairs fields by name: GONE has no match and is dropped, INFO1 and CODE are absent
  // from OLD and stay blank, and TOPIC moves from a memo into a character field.
  t->appendFrom(dir_ / "OLD.DBF");
  EXPECT_EQ(t->recCount(), 2u);  // the deleted row stays behind
  t->goTo(2);
  // OLD's record 2 was deleted and hidden, so new record 2 holds OLD's record 3, TOPICNO 103.
  EXPECT_DOUBLE_EQ(t->getNumber("TOPICNO"), 103);
  EXPECT_EQ(t->getString("AUTHOR"), "a3");
  EXPECT_EQ(t->getRaw("BODY"), "body of 3" + std::string(200, '.'));
  EXPECT_DOUBLE_EQ(t->getNumber("NOOFMSG"), 3);  // N(8,2) into N(5,0)
  EXPECT_EQ(t->getString("TOPIC"), "a memo topic 3");
  EXPECT_EQ(t->getString("INFO1"), "");
  EXPECT_EQ(t->getRaw("CODE"), "");
  EXPECT_FALSE(t->deleted());

  // With deleted rows shown, all three OLD rows come over, making 2 + 3 = 5 records, and OLD's
  // record 2 arrives as record 4 with its deletion mark kept.
  setHideDeleted(false);
  t->appendFrom(dir_ / "OLD.DBF");
  EXPECT_EQ(t->recCount(), 5u);
  t->goTo(4);
  EXPECT_TRUE(t->deleted());
  EXPECT_DOUBLE_EQ(t->getNumber("TOPICNO"), 102);
}

TEST_F(TableTest, SharedWritesNeedTheRecordLock) {
  fivePosts(false)->close();
  auto t = Table::open(dir_ / "FORUM.DBF", OpenMode::Shared);
  t->goTo(2);
  // In shared mode, writing to a record this handle has not locked is a usage error.
  try {
    t->setString("AUTHOR", "x");
    FAIL() << "changed an unlocked record";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::Usage);
  }
  ASSERT_TRUE(t->lockRecord(2));
  t->setString("AUTHOR", "locked change");
  t->unlockRecord(2);
  t->skip(0);
  ASSERT_TRUE(t->appendBlank());  // the new record comes locked
  t->setNumber("TOPICNO", 6);
  t->commit();
  t->close();
  auto r = Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive);
  r->goTo(2);
  EXPECT_EQ(r->getString("AUTHOR"), "locked change");
  r->goTo(6);
  EXPECT_DOUBLE_EQ(r->getNumber("TOPICNO"), 6);
}

TEST_F(TableTest, SameProcessOpensExcludeEachOther) {
  fivePosts(false)->close();
  auto a = Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive);
  // Two opens in the same process also exclude each other: an exclusive open makes a shared one
  // fail with Busy.
  try {
    Table::open(dir_ / "FORUM.DBF", OpenMode::Shared);
    FAIL() << "second open of an exclusive table";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::Busy);
  }
  a->close();
  auto s1 = Table::open(dir_ / "FORUM.DBF", OpenMode::Shared);
  auto s2 = Table::open(dir_ / "FORUM.DBF", OpenMode::Shared);
  EXPECT_TRUE(s1->lockRecord(3));
  EXPECT_FALSE(s2->lockRecord(3));
  EXPECT_TRUE(s2->lockRecord(4));
  s1->unlockAll();
  EXPECT_TRUE(s2->lockRecord(3));
  // An exclusive open fails while the two shared handles are still open.
  EXPECT_THROW(Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive), Error);
}

TEST_F(TableTest, MissingFilesAreNotFound) {
  try {
    Table::open(dir_ / "NONE.DBF", OpenMode::Exclusive);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::NotFound);
  }
  fivePosts(false)->close();
  // Without its memo file the table cannot be opened, even though the DBF itself is present.
  std::filesystem::remove(dir_ / "FORUM.FPT");
  try {
    Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::Code::NotFound);
  }
}

TEST_F(TableTest, WorkAreasHoldTablesByNumberAndAlias) {
  fivePosts(false)->close();
  Table::create(dir_ / "COLOR.DBF", {{"BACKGROUND", 'N', 9, 0}, {"FOREGRAUND", 'N', 9, 0}});
  WorkAreas& areas = workAreas();
  // workAreas() returns one shared set of areas, so it is emptied first to start from a known
  // state.
  areas.closeAll();
  areas.select(1);
  Table& forum = areas.use(dir_ / "FORUM.DBF", OpenMode::Exclusive);
  EXPECT_EQ(forum.alias(), "FORUM");
  areas.select(5);
  EXPECT_EQ(areas.current(), nullptr);
  areas.use(dir_ / "COLOR.DBF", OpenMode::Exclusive, "colours");
  // The alias is stored upper-cased and looked up without regard to case; areaOf gives 0 when no
  // area holds it.
  EXPECT_EQ(areas.areaOf("COLOURS"), 5);
  EXPECT_EQ(areas.byAlias("forum"), &forum);
  EXPECT_EQ(areas.at(1), &forum);
  EXPECT_EQ(areas.areaOf("nothing"), 0);
  areas.select(2);
  EXPECT_THROW(areas.use(dir_ / "COLOR.DBF", OpenMode::Shared, "FORUM"), Error);  // alias taken
  areas.select(5);
  areas.use(dir_ / "COLOR.DBF", OpenMode::Shared, "OTHER");  // closes COLOURS first
  EXPECT_EQ(areas.areaOf("COLOURS"), 0);
  // Area numbers start at 1, so 0 is refused.
  EXPECT_THROW(areas.select(0), Error);
  areas.closeArea(5);
  EXPECT_EQ(areas.at(5), nullptr);
  areas.closeAll();
  EXPECT_EQ(areas.at(1), nullptr);
  // closeAll released the exclusive open of FORUM, so it can be opened exclusively again.
  EXPECT_NO_THROW(Table::open(dir_ / "FORUM.DBF", OpenMode::Exclusive));
}

TEST_F(TableTest, LogicalFieldsReadAsLetters) {
  Table::create(dir_ / "L.DBF", {{"FLAG", 'L', 1, 0}});
  auto t = Table::open(dir_ / "L.DBF", OpenMode::Exclusive);
  ASSERT_TRUE(t->appendBlank());
  t->commit();
  // A freshly appended logical field holds '?', which reads as false.
  EXPECT_EQ(t->getRaw("FLAG"), "?");
  EXPECT_FALSE(t->getLogical("FLAG"));
  t->close();
  std::string bytes = testing::readBytes(dir_ / "L.DBF");
  // The only record's one-byte FLAG sits just before the file's final byte, so setting it to 'T'
  // shows that getLogical follows the letter stored in the file.
  bytes[bytes.size() - 2] = 'T';
  testing::writeBytes(dir_ / "L.DBF", bytes);
  auto r = Table::open(dir_ / "L.DBF", OpenMode::Exclusive);
  EXPECT_EQ(r->getRaw("FLAG"), "T");
  EXPECT_TRUE(r->getLogical("FLAG"));
}

}  // namespace
}  // namespace postkeep::xbase
