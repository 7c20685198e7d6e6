/*
 * Tests NET_USE, NET_APPEND and NET_LOCK, which open, append to and lock tables in the current
 * work area with repeated attempts. Each test starts from an empty FORUM.DBF in a scratch folder
 * with area 1 selected. setNetWait replaces the pause between attempts with a counter, and
 * netLastAttempts tells how many attempts the last call made. TearDown closes every area and sets
 * the wait hook back to nullptr.
 */
#include "core/net.h"

#include <gtest/gtest.h>

#include "core/schemas.h"
#include "core_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::core {
namespace {

class NetAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    xbase::Table::create(dir.path() / "FORUM.DBF", forumFields());
    xbase::workAreas().select(1);
  }
  void TearDown() override {
    xbase::workAreas().closeAll();
    setNetWait(nullptr);
  }
  test::ScratchDir dir;
  test::RecordingUi screen;
  std::string dbf() const { return (dir.path() / "FORUM.DBF").string(); }
};

TEST_F(NetAccess, MissingFileReportsAtOnceWithoutWaiting) {
  int waits = 0;
  setNetWait([&] { ++waits; });
  // A missing file is reported by its name at once: no attempt is counted and the wait hook never
  // runs.
  EXPECT_FALSE(NET_USE("NOSUCH.DBF", true));
  EXPECT_EQ(screen.messages, (std::vector<test::Message>{{"NOSUCH.DBF not found", ""}}));
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(netLastAttempts(), 0);
}

TEST_F(NetAccess, OpensUnderTheAliasAndLocksAndAppendsAtTheFirstAttempt) {
  int waits = 0;
  setNetWait([&] { ++waits; });
  // The alias is given in lower case and found in upper case. With false as the second argument
  // the table is opened exclusively.
  ASSERT_TRUE(NET_USE(dbf(), false, "forum"));
  EXPECT_EQ(netLastAttempts(), 1);
  ASSERT_NE(xbase::workAreas().byAlias("FORUM"), nullptr);
  EXPECT_EQ(xbase::workAreas().current()->mode(), xbase::OpenMode::Exclusive);
  ASSERT_TRUE(NET_APPEND("FORUM"));
  EXPECT_EQ(xbase::workAreas().current()->recNo(), 1u);
  EXPECT_TRUE(NET_LOCK(1));
  EXPECT_EQ(netLastAttempts(), 1);
  EXPECT_EQ(waits, 0);
  // Locking under an alias that no area has fails.
  EXPECT_FALSE(NET_LOCK(1, "NOALIAS"));
}

TEST_F(NetAccess, DamagedTableFailsWithoutRetrying) {
  test::writeFile(dir.path() / "BAD.DBF", "not a table at all");
  int waits = 0;
  setNetWait([&] { ++waits; });
  // A file that is not a table fails at its first attempt without waiting, so only a table held
  // elsewhere is retried.
  EXPECT_FALSE(NET_USE((dir.path() / "BAD.DBF").string(), true));
  EXPECT_EQ(netLastAttempts(), 1);
  EXPECT_EQ(waits, 0);
}

// The one test with the real 0.1 s waits: about three seconds.
TEST_F(NetAccess, TableHeldByAnotherProcessGivesUpAfterThirtyAttempts) {
  // Every attempt fails while the other process holds the table, until kNetAttempts is reached. No
  // message is shown and the current area stays empty.
  test::HeldByOtherProcess other(dbf());
  ASSERT_TRUE(other.holding());
  EXPECT_FALSE(NET_USE(dbf(), true));
  EXPECT_EQ(netLastAttempts(), kNetAttempts);
  EXPECT_TRUE(screen.messages.empty());
  EXPECT_EQ(xbase::workAreas().current(), nullptr);
}

}  // namespace
}  // namespace postkeep::core
