// A post table of the structure before TOPICNO held any phpBB topic id (six
// digits) is rebuilt with the wide field, every row kept.
#include <gtest/gtest.h>

#include "core/schemas.h"
#include "core/settings.h"
#include "core_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::core {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLink = "https://board.example.org/viewtopic.php?t=";

struct OldRow {
  int64_t topic;         // written into the six digits ("******" above 999999)
  std::string link;
  bool marked;           // deleted mark
  double readBack;       // TOPICNO after the upgrade
};

TEST(PostTableUpgrade, NarrowTopicNumbersAreWidenedWithEveryRowKept) {
  test::ScratchDir dir;
  test::RecordingUi screen;
  resetSettings(dir.folder());
  xbase::setHideDeleted(true);
  const std::string dbf = dir.folder() + "FORUM.DBF";
  const std::string longLink = "https://" + std::string(48, 'x') + ".example/viewtopic.php?t=1234567";
  const OldRow rows[] = {
      {7, kLink + std::string("7"), false, 7},
      {999999, kLink + std::string("999999"), false, 999999},
      {5, kLink + std::string("5"), true, 5},
      // The old field could not hold these: the number comes back from LINK,
      // unless LINK was cut at its width.
      {1234567, kLink + std::string("1234567"), false, 1234567},
      {4294967295, kLink + std::string("4294967295"), true, 4294967295},
      {1234567, longLink, false, 0},
  };
  std::vector<xbase::FieldDef> narrow = forumFields();
  narrow.front().length = 6;
  xbase::Table::create(dbf, narrow);
  {
    auto old = xbase::Table::open(dbf, xbase::OpenMode::Exclusive);
    for (const OldRow& row : rows) {
      ASSERT_TRUE(old->appendBlank());
      old->setNumber("TOPICNO", static_cast<double>(row.topic));
      old->setString("LINK", row.link);
      old->setString("AUTHOR", "Ann");
      old->setString("BODY", "body of " + std::to_string(row.topic));
      if (row.marked) old->deleteRecord();
      old->commit();
    }
  }
  ASSERT_TRUE(postTableNeedsUpgrade(narrow));

  CHECKDBF(dir.folder(), "FORUM.DBF");
  EXPECT_TRUE(screen.messages.empty());
  EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"FORUM.CDX", "FORUM.DBF", "FORUM.FPT"}));
  {
    auto t = xbase::Table::open(dbf, xbase::OpenMode::Exclusive);
    ASSERT_EQ(t->fields().size(), 14u);
    EXPECT_EQ(t->fields().front().length, 10);
    ASSERT_EQ(t->recCount(), std::size(rows));
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
      const OldRow& row = rows[r - 1];
      t->goTo(r);
      EXPECT_EQ(t->getNumber("TOPICNO"), row.readBack) << r;
      EXPECT_EQ(t->deleted(), row.marked) << r;
      EXPECT_EQ(t->getString("LINK"), row.link.substr(0, 70)) << r;
      EXPECT_EQ(t->getString("BODY"), "body of " + std::to_string(row.topic)) << r;
    }
    EXPECT_TRUE(t->checkIndex().empty());
  }
  // The upgraded table passes the next check unchanged.
  const std::string upgraded = test::readFile(dbf);
  CHECKDBF(dir.folder(), "FORUM.DBF");
  EXPECT_EQ(test::readFile(dbf), upgraded);
  xbase::workAreas().closeAll();
}

TEST(PostTableUpgrade, TheCheckLooksAtTheFieldCountAndTheWidthOfTopicNo) {
  std::vector<xbase::FieldDef> wide = forumFields();
  EXPECT_FALSE(postTableNeedsUpgrade(wide));
  wide.pop_back();
  EXPECT_TRUE(postTableNeedsUpgrade(wide));
  std::vector<xbase::FieldDef> other;
  for (int i = 0; i < 14; ++i) other.push_back({"F" + std::to_string(i), 'C', 3, 0});
  EXPECT_FALSE(postTableNeedsUpgrade(other)) << "fourteen fields of other names pass";
  other.front() = {"TOPICNO", 'N', 9, 0};
  EXPECT_TRUE(postTableNeedsUpgrade(other));
}

}  // namespace
}  // namespace postkeep::core
