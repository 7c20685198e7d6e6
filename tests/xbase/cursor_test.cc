// Cursors: independent read-only positions in an open table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "table_support.h"
#include "xbase/cursor.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::xbase {
namespace {

using testing::ScratchDir;

// Expression of the MSGDATE tag, used both to create the tag and by msgdateEntries to rebuild the
// expected key order without going through the index.
constexpr const char* kMsgdate = "DTOS(TDATE)+TTIME";

// A post table with the five tags: 60 posts with repeated dates and times
// (equal MSGDATE and DUPECHECK keys), repeated titles (the unique TOPIC tag
// lists each once), an empty author, and every seventh post marked deleted.
class CursorTest : public ::testing::Test {
 protected:
  // Hide-deleted is set first so every test starts from the same visibility. The 60 posts are
  // appended before any tag exists, so the tags are built over records already on file.
  // GoesOnFromItsPlaceWhenTheTableChanges calls this again after removing the files, because
  // Table::create refuses a path that already exists.
  void SetUp() override {
    setHideDeleted(true);
    Table::create(path_, testing::postFields());
    table_ = Table::open(path_, OpenMode::Exclusive, "FORUM");
    // Posts 7, 14, ..., 56 meet i % 7 == 0, so 8 of the 60 are deleted and 52 stay visible with
    // hiding on.
    for (int i = 1; i <= 60; ++i) append(i);
    // Each entry is tag name, key expression and the unique flag; only TOPIC is unique.
    const std::tuple<const char*, const char*, bool> tags[] = {
        {"FORUM", "FORUM", false}, {"AUTHOR", "AUTHOR", false}, {"TOPIC", "TOPIC", true},
        {"DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", false}, {"MSGDATE", kMsgdate, false}};
    for (const auto& [name, expr, unique] : tags) table_->createTag(name, expr, unique);
    table_->goTop();
  }
  // setHideDeleted is not called on the table, so a test that turns hiding off would otherwise
  // pass that setting on to the next test.
  void TearDown() override { setHideDeleted(true); }

  // The fields cycle with different periods so keys repeat. For i = 14 it writes TOPICNO 1, date
  // 2023-01-05, time 10:00:00 (entries 0 and 2 of times are equal), the empty author and title T2,
  // and marks the post deleted.
  void append(int i) {
    static const char* const authors[] = {"alice", "bob", "", "carol"};
    static const char* const times[] = {"10:00:00", "09:00:00", "10:00:00"};
    // A failed ASSERT here returns from append only; the loop in SetUp goes on with the next post.
    ASSERT_TRUE(table_->appendBlank());
    table_->setNumber("TOPICNO", 1 + i % 7);
    table_->setDate("TDATE", Date::fromYmd(2023, 1, 1 + i % 5));
    table_->setString("TTIME", times[i % 3]);
    table_->setString("AUTHOR", authors[i % 4]);
    table_->setString("TOPIC", "T" + std::to_string(i % 6));
    table_->setString("BODY", "body " + std::to_string(i));
    // The delete mark is set before commit, so it is written together with the rest of the post.
    if (i % 7 == 0) table_->deleteRecord();
    table_->commit();
  }

  // The visible records of the table's own order, front to back.
  std::vector<uint32_t> tableWalk() {
    std::vector<uint32_t> seen;
    // Moves the table's own record, and the list follows the table's current order, filter and
    // hide-deleted setting.
    for (table_->goTop(); !table_->eof(); table_->skip(1)) seen.push_back(table_->recNo());
    return seen;
  }

  // Every record with its MSGDATE key, in key order; only visible ones
  // (hide-deleted honoured) when asked.
  std::vector<std::pair<std::string, uint32_t>> msgdateEntries(bool visible_only) {
    std::vector<std::pair<std::string, uint32_t>> out;
    // goTo by physical number ignores order and filter. Sorting the pairs puts equal keys in
    // record-number order, which GoesOnFromItsPlaceWhenTheTableChanges takes as the order of ties
    // in the index.
    for (uint32_t r = 1; r <= table_->recCount(); ++r) {
      table_->goTo(r);
      // Because hideDeleted() is checked too, deleted posts are listed when hiding is off, even
      // with visible_only set.
      if (visible_only && hideDeleted() && table_->deleted()) continue;
      out.emplace_back(table_->evalKey(kMsgdate), r);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // dir_ comes before path_ because members are initialised in declaration order; table_ is last,
  // so it is destroyed before the scratch directory.
  ScratchDir dir_;
  std::filesystem::path path_ = dir_ / "FORUM.DBF";
  std::unique_ptr<Table> table_;
};

// One state after a move: record, end and beginning of file, seek result.
using State = std::tuple<uint32_t, bool, bool, bool>;

// Runs one fixed sequence of moves and records the state after each. Cursor and Table both offer
// the calls used, so the same script yields lists that can be compared directly. The seek steps
// run only when an order is set.
template <typename Nav>
std::vector<State> script(Nav& n, bool ordered, std::string_view seek_hit, std::string_view seek_miss) {
  std::vector<State> out;
  auto note = [&] { out.emplace_back(n.recNo(), n.eof(), n.bof(), n.found()); };
  n.goTop();
  note();
  for (int i = 0; i < 3; ++i) {
    n.skip(1);
    note();
  }
  // -100 and 100 overshoot both ends of any order over 60 records, so the bof and eof flags after
  // an overshoot are compared; 0 re-reads the current place without moving.
  const int64_t steps[] = {5, -2, -100, 0, 100, -1, 1, 1, -3, 0};
  for (int64_t s : steps) {
    n.skip(s);
    note();
  }
  n.goBottom();
  note();
  n.skip(-1);
  note();
  n.goTo(14);  // a deleted record: goTo is physical
  note();
  n.skip(1);
  note();
  n.skip(-1);
  note();
  // Record 0 is not a record; what the flags report after it, and after skipping back from it,
  // must match the table.
  n.goTo(0);
  note();
  n.skip(-3);
  note();
  if (ordered) {
    n.seek(seek_hit);
    note();
    n.skip(1);
    note();
    // After a missed seek, skip(-1) compares where the miss left the position.
    n.seek(seek_miss);
    note();
    n.skip(-1);
    note();
  }
  for (n.goTop(); !n.eof(); n.skip(1)) note();
  // The backward walk ends on either flag.
  for (n.goBottom(); !n.eof() && !n.bof(); n.skip(-1)) note();
  return out;
}

TEST_F(CursorTest, MovesAsTheTableDoes) {
  struct Order {
    const char* tag;
    const char* hit;   // a key (or leading part) that exists
    const char* miss;  // one that does not
  };
  // Each hit is a full key or leading part present in the data, and each miss is absent. "20230103
  // 09" has a blank where MSGDATE keys put the time right after the date, "bobby" is no author, T9
  // lies past T0 to T5, and 00009 lies past TOPICNO 1 to 7.
  const Order orders[] = {{"", "", ""},
                          {"MSGDATE", "20230103", "20230103 09"},
                          {"AUTHOR", "bob", "bobby"},
                          {"TOPIC", "T3", "T9"},
                          {"DUPECHECK", "00004", "00009"}};
  // Rejects authors containing c, so alice and carol drop out while bob and the empty author
  // remain; the second argument is the filter's text, compared below.
  const RecordFilter no_c = [](const RecordView& r) { return r.getString("AUTHOR").find('c') == std::string::npos; };
  for (const Order& o : orders) {
    // Each of the 5 orders runs with and without the filter and with hiding on and off: 20
    // combinations.
    for (bool filtered : {false, true}) {
      for (bool hide : {true, false}) {
        setHideDeleted(hide);
        table_->setOrder(o.tag);
        if (filtered)
          table_->setFilter(no_c, "!'c' $ AUTHOR");
        else
          table_->clearFilter();
        Cursor c(*table_);
        // The cursor takes order and filter from the table only through this call; the two checks
        // confirm both were copied.
        c.copyTableOrderAndFilter();
        EXPECT_EQ(c.order(), table_->order());
        EXPECT_EQ(c.filterText(), table_->filterText());
        const bool ordered = *o.tag != '\0';
        // The cursor's run comes first, before the table's own script moves the table's record.
        std::vector<State> by_cursor = script(c, ordered, o.hit, o.miss);
        std::vector<State> by_table = script(*table_, ordered, o.hit, o.miss);
        EXPECT_EQ(by_cursor, by_table) << "order '" << o.tag << "', filter " << filtered << ", hide " << hide;
      }
    }
  }
}

TEST_F(CursorTest, LeavesTheTablesRecordAloneAndSeesItsCommits) {
  // Record 5 was written with author bob (5 % 4 = 1) and body "body 5"; the two set calls below
  // stay uncommitted.
  table_->setOrder("AUTHOR");
  table_->goTo(5);
  table_->setString("AUTHOR", "pending");
  table_->setString("BODY", "pending body");
  Cursor c(*table_);
  c.setOrder("AUTHOR");
  // Reads every record's BODY while the table's change is still pending; the checks below show the
  // cursor saw only committed data.
  for (c.goTop(); !c.eof(); c.skip(1)) c.getRaw("BODY");
  EXPECT_FALSE(c.seek("pending"));
  c.goTo(5);
  EXPECT_EQ(c.getString("AUTHOR"), "bob");  // the committed value
  EXPECT_EQ(c.getString("BODY"), "body 5");
  // The table still stands on its record with its changes.
  EXPECT_EQ(table_->recNo(), 5u);
  EXPECT_EQ(table_->getString("AUTHOR"), "pending");
  EXPECT_EQ(table_->getString("BODY"), "pending body");

  table_->commit();
  // Without a move the cursor reads the committed record; the new key is in
  // the table's bag (not flushed to the file yet) and found.
  EXPECT_EQ(c.getString("AUTHOR"), "pending");
  EXPECT_EQ(c.getString("BODY"), "pending body");
  c.goTop();
  EXPECT_TRUE(c.seek("pending"));
  EXPECT_EQ(c.recNo(), 5u);

  // An append is seen once committed, not before.
  ASSERT_TRUE(table_->appendBlank());
  table_->setString("AUTHOR", "zed");
  // The appended blank is not committed yet, so the cursor still counts 60.
  EXPECT_EQ(c.recCount(), 60u);
  // Natural order, so goBottom lands on the highest committed record number.
  c.setOrder("");
  c.goBottom();
  EXPECT_EQ(c.recNo(), 60u);
  EXPECT_EQ(table_->recNo(), 61u);
  table_->commit();
  EXPECT_EQ(c.recCount(), 61u);
  c.goBottom();
  EXPECT_EQ(c.recNo(), 61u);
  EXPECT_EQ(c.getString("AUTHOR"), "zed");
  EXPECT_EQ(table_->recNo(), 61u);
  EXPECT_EQ(table_->getString("AUTHOR"), "zed");
}

// The table changes between two moves of a cursor standing in the middle of
// MSGDATE: the next move goes on from the cursor's key and record number.
TEST_F(CursorTest, GoesOnFromItsPlaceWhenTheTableChanges) {
  struct Change {
    const char* what;
    std::function<void(Table&, uint32_t here)> apply;
  };
  auto appendAt = [](Table& t, const char* date, const char* time) {
    ASSERT_TRUE(t.appendBlank());
    t.setString("TDATE", date);
    t.setString("TTIME", time);
    t.commit();
  };
  const Change changes[] = {
      {"records appended around the place",
       [&](Table& t, uint32_t) {
         appendAt(t, "20230103", "09:00:00");
         appendAt(t, "20230103", "10:00:00");
         // 09:30:00 sorts between the existing 09:00:00 and 10:00:00 on the same day.
         appendAt(t, "20230103", "09:30:00");
       }},
      {"many records appended (the tree splits)",
       [&](Table& t, uint32_t) {
         for (int i = 0; i < 400; ++i) appendAt(t, i % 2 ? "20230103" : "20230104", i % 3 ? "09:00:00" : "10:00:00");
       }},
      {"the cursor's own record moved to the end",
       [](Table& t, uint32_t here) {
         t.goTo(here);
         t.setString("TDATE", "20991231");
         t.commit();
       }},
      {"its neighbours deleted",
       [](Table& t, uint32_t here) {
         // Each pass starts again from here and steps in the table's MSGDATE order, deleting the
         // next and then the previous visible record.
         for (int s : {1, -1}) {
           t.goTo(here);
           t.skip(s);
           t.deleteRecord();
           t.commit();
         }
       }},
      {"the index rebuilt", [](Table& t, uint32_t) { t.reindex(); }},
  };
  // Each change gets a fresh table, with both cursors standing 20 skips into MSGDATE with hiding
  // on.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // The table is closed before its files are removed, and SetUp then recreates them.
    table_.reset();
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) std::filesystem::remove(dir_ / (std::string("FORUM") + ext));
    SetUp();
    table_->setOrder("MSGDATE");
    Cursor forward(*table_), backward(*table_);
    for (Cursor* c : {&forward, &backward}) {
      c->setOrder("MSGDATE");
      c->goTop();
      c->skip(20);
    }
    // place holds the key and record number from before the change, so when the change alters the
    // cursor's own record, the expected moves are still measured from its old key.
    const uint32_t here = forward.recNo();
    table_->goTo(here);
    const std::pair<std::string, uint32_t> place{table_->evalKey(kMsgdate), here};

    change.apply(*table_, here);

    // upper_bound gives the first visible entry after place and lower_bound the first not before
    // it, so std::prev of the latter is the last entry before place.
    auto entries = msgdateEntries(true);
    auto next = std::upper_bound(entries.begin(), entries.end(), place);
    auto prev = std::lower_bound(entries.begin(), entries.end(), place);
    // Both ends are checked so the dereferences below stay inside entries.
    ASSERT_NE(next, entries.end());
    ASSERT_NE(prev, entries.begin());
    forward.skip(1);
    EXPECT_EQ(forward.recNo(), next->second);
    backward.skip(-1);
    EXPECT_EQ(backward.recNo(), std::prev(prev)->second);
  }
}

// The cursor gets hiding on and a bob-only filter, yet its walk must equal the unfiltered walk
// with deleted rows shown, so key walks ignore both.
TEST_F(CursorTest, KeyWalkListsTheOrderInSlices) {
  setHideDeleted(false);  // the walk lists deleted rows too: compare with a walk that shows them
  for (const char* tag : {"", "MSGDATE", "TOPIC", "AUTHOR"}) {
    SCOPED_TRACE(tag);
    table_->setOrder(tag);
    const std::vector<uint32_t> all = tableWalk();
    setHideDeleted(true);
    Cursor c(*table_);
    c.setOrder(tag);
    c.setFilter([](const RecordView& r) { return r.getString("AUTHOR") == "bob"; }, "AUTHOR == 'bob'");
    auto walked = [&](Cursor::KeyWalk start, size_t slice) {
      std::vector<uint32_t> out;
      c.startKeyWalk(start);
      // nextKeys appends up to slice record numbers and returns how many it added; a short slice
      // ends the walk, and a further call must return 0. With 60 records and slice 7 that is 8
      // full slices and one of 4.
      while (c.nextKeys(out, slice) == slice) {
      }
      EXPECT_EQ(c.nextKeys(out, slice), 0u);
      return out;
    };
    for (size_t slice : {1u, 7u, 1000u}) {
      EXPECT_EQ(walked(Cursor::KeyWalk::FromTop, slice), all) << slice;
      EXPECT_EQ(walked(Cursor::KeyWalk::FromBottom, slice), std::vector<uint32_t>(all.rbegin(), all.rend()));
    }
    // From the cursor's record (included), both ways.
    const size_t at = all.size() / 3;
    c.goTo(all[at]);
    EXPECT_EQ(walked(Cursor::KeyWalk::ForwardFromHere, 5), std::vector<uint32_t>(all.begin() + at, all.end()));
    EXPECT_EQ(walked(Cursor::KeyWalk::BackwardFromHere, 5),
              std::vector<uint32_t>(all.rend() - static_cast<std::ptrdiff_t>(at) - 1, all.rend()));
    // From record 0 a forward walk finds nothing, and a backward walk lists the whole order.
    c.goTo(0);
    EXPECT_TRUE(walked(Cursor::KeyWalk::ForwardFromHere, 5).empty());
    EXPECT_EQ(walked(Cursor::KeyWalk::BackwardFromHere, 5), std::vector<uint32_t>(all.rbegin(), all.rend()));
    // Turns hiding off again for the next tag's tableWalk.
    setHideDeleted(false);
  }
}

// After 10 keys the table gets a record dated before the walk's place (number 61) and one after it
// (62), and the index is rebuilt; the rest of the walk must pick up 62 but not 61.
TEST_F(CursorTest, KeyWalkGoesOnAfterTheTableChanged) {
  table_->setOrder("MSGDATE");
  Cursor c(*table_);
  c.setOrder("MSGDATE");
  c.startKeyWalk(Cursor::KeyWalk::FromTop);
  std::vector<uint32_t> out;
  ASSERT_EQ(c.nextKeys(out, 10), 10u);
  // A key before the walk's place and one after it; then the tree rebuilt.
  for (const char* date : {"20000101", "20991231"}) {
    ASSERT_TRUE(table_->appendBlank());
    table_->setString("TDATE", date);
    table_->commit();
  }
  table_->reindex();
  while (c.nextKeys(out, 10) == 10) {
  }
  // Hiding is off so the comparison walk shows the deleted rows the key walk lists.
  setHideDeleted(false);
  std::vector<uint32_t> all = tableWalk();
  ASSERT_EQ(all.front(), 61u);
  EXPECT_EQ(out, std::vector<uint32_t>(all.begin() + 1, all.end()));
}

// The second round reopens the file and then destroys the table object instead of closing it.
TEST_F(CursorTest, ClosedTableLeavesADeadButSafeCursor) {
  for (bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "table destroyed" : "table closed");
    // Closes whatever table_ holds before a fresh table is opened on the same file.
    if (table_) table_->close();
    table_ = Table::open(path_, OpenMode::Exclusive, "FORUM");
    Cursor c(*table_);
    c.setOrder("MSGDATE");
    c.setFilter([](const RecordView&) { return true; }, "all");
    c.goBottom();
    ASSERT_FALSE(c.eof());
    if (destroyed)
      table_.reset();
    else
      table_->close();
    // Once the table is gone, the cursor reports a closed, empty position but keeps its order,
    // filter text and field list.
    EXPECT_FALSE(c.tableOpen());
    EXPECT_TRUE(c.eof());
    EXPECT_TRUE(c.bof());
    EXPECT_EQ(c.recNo(), 0u);
    EXPECT_FALSE(c.found());
    EXPECT_EQ(c.order(), "MSGDATE");
    EXPECT_EQ(c.filterText(), "all");
    EXPECT_EQ(c.fields().size(), 14u);
    std::vector<uint32_t> keys;
    // Each call that needs the table must throw a Usage error; the name labels the failure
    // message.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"goTop", [&] { c.goTop(); }},
        {"goBottom", [&] { c.goBottom(); }},
        {"goTo", [&] { c.goTo(1); }},
        {"skip", [&] { c.skip(-1); }},
        {"seek", [&] { c.seek("2023"); }},
        {"getString", [&] { c.getString("AUTHOR"); }},
        {"memo", [&] { c.view("BODY"); }},
        {"deleted", [&] { c.deleted(); }},
        {"recCount", [&] { c.recCount(); }},
        {"setOrder", [&] { c.setOrder("AUTHOR"); }},
        {"copyTableOrderAndFilter", [&] { c.copyTableOrderAndFilter(); }},
        {"startKeyWalk", [&] { c.startKeyWalk(Cursor::KeyWalk::FromTop); }},
    };
    for (const auto& [name, call] : calls) {
      try {
        call();
        ADD_FAILURE() << name << ": no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.code(), Error::Code::Usage) << name << ": " << e.what();
      }
    }
  }
}

TEST_F(CursorTest, FollowsTheTablesBagWhenItIsReplaced) {
  Cursor c(*table_);
  c.setOrder("AUTHOR");
  c.goTop();
  c.skip(3);
  const uint32_t here = c.recNo();
  table_->closeIndex();
  EXPECT_THROW(c.skip(1), Error);  // the tag is gone with the bag
  // Attaching the index file again brings the AUTHOR tag back, so the cursor can move again from
  // its remembered record.
  table_->setIndex(dir_ / "FORUM.CDX");
  c.goTo(here);
  // here was 3 skips after the top, so 3 skips back must land on the record the table reaches with
  // goTop in the same order.
  c.skip(-3);
  table_->setOrder("AUTHOR");
  table_->goTop();
  EXPECT_EQ(c.recNo(), table_->recNo());
  c.setOrder("");
  EXPECT_THROW(c.seek("alice"), Error);  // no controlling tag
}

}  // namespace
}  // namespace postkeep::xbase
