// Structure upgrades survive a kill at any point: the next start finishes
// them and no row is lost or taken over twice. A forum list import that
// fails leaves nothing half made and is tried again.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "../file_faults.h"
#include "core/forums.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::core {
namespace {

namespace fs = std::filesystem;
using postkeep::testing::FaultScope;
using postkeep::testing::KillAt;

class UpgradeCrash : public test::ProgramFolderTest {
 protected:
  fs::path path(const std::string& name) const { return dir.path() / name; }

  // Every file of the folder with its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
      out[e.path().filename().string()] = test::readFile(e.path());
    return out;
  }
  void restore(const std::map<std::string, std::string>& saved) {
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    for (const auto& [name, bytes] : saved) test::writeFile(path(name), bytes);
  }

  // Runs `step` once to count its disk operations, then again from the
  // files as they were for every kill point, each time followed by `next`
  // (the next start) without faults and by `check`.
  void killAtEveryPoint(const std::function<void()>& step, const std::function<void()>& next,
                        const std::function<void()>& check) {
    const auto saved = files();
    uint64_t ops = 0;
    {
      KillAt count(0);
      FaultScope scope(count);
      step();
      xbase::workAreas().closeAll();
      ops = count.seen();
    }
    check();
    ASSERT_GT(ops, 10u);
    for (uint64_t k = 1; k <= ops; ++k) {
      SCOPED_TRACE("killed at disk operation " + std::to_string(k) + " of " + std::to_string(ops));
      restore(saved);
      {
        KillAt kill(k);
        FaultScope scope(kill);
        try {
          step();
        } catch (const std::exception&) {
        }
        try {
          xbase::workAreas().closeAll();
        } catch (const std::exception&) {
        }
      }
      screen.messages.clear();
      next();
      check();
      if (HasFailure()) return;
    }
  }

};

// A post table of 13 fields (no CODLINES) and a six-digit TOPICNO, with rows
// whose bodies tell them apart, every fifth marked as deleted and the third
// of a topic the old field could not hold (its LINK gives it back).
int64_t topicOf(int row) { return row == 3 ? 1234567 : 100 + row; }

void makeOldPostTable(const fs::path& dbf, int rows) {
  std::vector<xbase::FieldDef> thirteen = forumFields();
  thirteen.erase(thirteen.begin() + 11);
  thirteen.front().length = 6;
  xbase::Table::create(dbf, thirteen);
  auto t = xbase::Table::open(dbf, xbase::OpenMode::Exclusive);
  for (int i = 1; i <= rows; ++i) {
    ASSERT_TRUE(t->appendBlank());
    t->setNumber("TOPICNO", static_cast<double>(topicOf(i)));
    t->setString("LINK", "https://board.example/viewtopic.php?t=" + std::to_string(topicOf(i)));
    t->setString("AUTHOR", "author " + std::to_string(i % 4));
    t->setString("TTIME", "10:00:00");
    t->setString("BODY", "body of post " + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 300), '.'));
    if (i % 5 == 0) t->deleteRecord();
    t->commit();
  }
  t->createTag("AUTHOR", "AUTHOR");  // a bag of the old structure
  t->close();
}

// Topic, deletion mark and body of every row of the post table, in record
// order; with `as_upgraded`, the topics the upgrade gives back from LINK.
std::vector<std::string> bodies(const fs::path& dbf, bool as_upgraded = false) {
  auto t = xbase::Table::open(dbf, xbase::OpenMode::Exclusive);
  std::vector<std::string> out;
  for (uint32_t r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    const int64_t topic = as_upgraded ? topicOf(static_cast<int>(r)) : static_cast<int64_t>(t->getNumber("TOPICNO"));
    out.push_back(std::to_string(topic) + (t->deleted() ? " * " : "   ") + t->getString("BODY"));
  }
  return out;
}

TEST_F(UpgradeCrash, KilledPostTableUpgradeIsFinishedAtTheNextStart) {
  constexpr int kRows = 20;
  makeOldPostTable(path("FORUM.DBF"), kRows);
  const std::vector<std::string> expected = bodies(path("FORUM.DBF"), true);
  auto start = [&] {
    screen.messages.clear();
    EXPECT_TRUE(openPostTable(dir.folder())) << (screen.messages.empty() ? "" : screen.messages[0].text);
    xbase::workAreas().closeAll();
  };
  killAtEveryPoint([&] { openPostTable(dir.folder()); }, start, [&] {
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"FORUM.CDX", "FORUM.DBF", "FORUM.FPT"}));
    auto t = xbase::Table::open(path("FORUM.DBF"), xbase::OpenMode::Exclusive);
    EXPECT_EQ(t->fields().size(), 14u);
    EXPECT_EQ(t->tags().size(), 5u);
    EXPECT_TRUE(t->checkIndex().empty());
    t->close();
    EXPECT_EQ(bodies(path("FORUM.DBF")), expected);
  });
}

TEST_F(UpgradeCrash, AnUpgradeLeftHalfDoneByAnOlderProgramGetsTheRowsItLacks) {
  // What an older program left: the old rows in OLDDBFFF, the new table with
  // the first 7 of them, and posts stored there since.
  makeOldPostTable(path("OLDDBFFF.DBF"), 20);
  fs::remove(path("OLDDBFFF.CDX"));
  CREATESETUP(path("FORUM.DBF").string());
  {
    auto t = xbase::Table::open(path("FORUM.DBF"), xbase::OpenMode::Exclusive);
    auto old = xbase::Table::open(path("OLDDBFFF.DBF"), xbase::OpenMode::Exclusive);
    for (uint32_t r = 1; r <= 7; ++r) {
      old->goTo(r);
      ASSERT_TRUE(t->appendBlank());
      // A topic number the old field could not hold stayed empty.
      if (old->getRaw("TOPICNO").find('*') == std::string::npos) t->setNumber("TOPICNO", old->getNumber("TOPICNO"));
      for (const char* field : {"AUTHOR", "TTIME", "LINK", "BODY"}) t->setString(field, old->getString(field));
      if (old->deleted()) t->deleteRecord();
      t->commit();
    }
    for (const char* body : {"stored later 1", "stored later 2"}) {
      ASSERT_TRUE(t->appendBlank());
      t->setNumber("TOPICNO", 999);
      t->setString("BODY", body);
      t->commit();
    }
  }
  const std::vector<std::string> old_rows = bodies(path("OLDDBFFF.DBF"), true);
  ASSERT_TRUE(openPostTable(dir.folder()));
  xbase::workAreas().closeAll();
  EXPECT_TRUE(screen.messages.empty());
  EXPECT_FALSE(fs::exists(path("OLDDBFFF.DBF")));
  EXPECT_FALSE(fs::exists(path("OLDDBFFF.FPT")));
  std::vector<std::string> got = bodies(path("FORUM.DBF"));
  ASSERT_EQ(got.size(), 22u);
  std::vector<std::string> want(old_rows.begin(), old_rows.begin() + 7);
  want.push_back("999   stored later 1");
  want.push_back("999   stored later 2");
  want.insert(want.end(), old_rows.begin() + 7, old_rows.end());
  EXPECT_EQ(got, want);
}

TEST_F(UpgradeCrash, OldRowsThatCannotBeTakenOverKeepThePostTableClosedAndAreNamed) {
  makeOldPostTable(path("FORUM.DBF"), 5);
  fs::rename(path("FORUM.DBF"), path("OLDDBFFF.DBF"));
  fs::remove(path("FORUM.FPT"));  // the old memo file is gone
  fs::remove(path("FORUM.CDX"));
  EXPECT_FALSE(openPostTable(dir.folder()));
  ASSERT_FALSE(screen.messages.empty());
  const std::string& said = screen.messages.back().text;
  EXPECT_EQ(said.substr(0, 17), "Error upgrade DBF") << said;
  EXPECT_NE(said.find("stay in OLDDBFFF.DBF"), std::string::npos) << said;
  EXPECT_TRUE(fs::exists(path("OLDDBFFF.DBF")));
  EXPECT_FALSE(fs::exists(path("FORUM.DBF"))) << "no new empty table over the old rows";
}

TEST_F(UpgradeCrash, KilledForumListUpgradeIsFinishedAtTheNextStart) {
  xbase::Table::create(path("FORUMDIR.DBF"),
                       {{"FORUMNAME", 'C', 40, 0}, {"LOCALPATH", 'C', 80, 0}, {"FORUMURL", 'C', 250, 0}});
  {
    auto old = xbase::Table::open(path("FORUMDIR.DBF"), xbase::OpenMode::Exclusive);
    for (const char* name : {"Mine", "Yours"}) {
      ASSERT_TRUE(old->appendBlank());
      old->setString("FORUMNAME", name);
      old->setString("FORUMURL", std::string("https://") + name + ".example/viewtopic.php");
    }
  }
  auto step = [&] { CHECKFORUMDIR(dir.folder(), "FORUMDIR.DBF"); };
  killAtEveryPoint(step, step, [&] {
    EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"FORUMDIR.DBF"}));
    auto rows = forumRows(dir.folder());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 6u);
    EXPECT_EQ((*rows)[0].name.substr(0, 9), "HMG Forum");
    EXPECT_EQ((*rows)[4].name.substr(0, 4), "Mine");
    EXPECT_EQ((*rows)[5].name.substr(0, 5), "Yours");
  });
}

TEST_F(UpgradeCrash, AFailedImportLeavesNoListAndIsTriedAgain) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  test::writeFile(path("_FORUMDIR.DBF"), "not a table");
  CREATEFORUMDBF(path("FORUMDIR.DBF").string());
  ASSERT_FALSE(screen.messages.empty());
  EXPECT_EQ(screen.messages[0].text.substr(0, 30), "Error append from _FORUMDIR.DB");
  EXPECT_NE(screen.messages[0].text.find("truncated table header"), std::string::npos) << screen.messages[0].text;
  EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"_FORUMDIR.DBF"}));
  // Mended, the next start imports it.
  fs::remove(path("_FORUMDIR.DBF"));
  xbase::Table::create(path("_FORUMDIR.DBF"), {{"FORUMNAME", 'C', 40, 0}, {"FORUMURL", 'C', 250, 0}});
  {
    auto imp = xbase::Table::open(path("_FORUMDIR.DBF"), xbase::OpenMode::Exclusive);
    ASSERT_TRUE(imp->appendBlank());
    imp->setString("FORUMNAME", "Imported");
  }
  CREATEFORUMDBF(path("FORUMDIR.DBF").string());
  fs::current_path(cwd);
  EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"FORUMDIR.DBF"}));
  auto rows = forumRows(dir.folder());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].name.substr(0, 8), "Imported");
}

}  // namespace
}  // namespace postkeep::core
