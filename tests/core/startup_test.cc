/*
 * Drives startUp against a scratch folder and checks what it leaves behind: the files it creates,
 * the values in the global settings(), the open work areas, the debug log and the messages caught
 * by the recording screen. Each test runs startUp once, or once per case, and finishRun ends the
 * run. The fixture then resets the state that outlives a test: settings(), the work areas and the
 * environment variable. leadingNumber is checked on its own.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>

#include "core/debug_log.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::core {
namespace {

namespace fs = std::filesystem;

class StartUp : public ::testing::Test {
 protected:
  // Every test starts with the variable present. NoConnectionEndsBeforeAnyFileIsTouched replaces
  // it with a host name that cannot resolve.
  void SetUp() override { setenv("POSTKEEP_CHECKHOST", "", 1); }
  // The work areas, settings() and the environment are process-wide, so each test hands them back
  // closed, finished and unset. Otherwise the next test would inherit open tables or debug mode.
  void TearDown() override {
    xbase::workAreas().closeAll();
    finishRun();
    settings().LDEBUG = false;
    unsetenv("POSTKEEP_CHECKHOST");
  }
  test::ScratchDir dir;
  test::RecordingUi screen;
};

TEST_F(StartUp, FirstStartInAnEmptyFolderCreatesTheTablesAndConfig) {
  StartResult r = startUp({}, dir.folder());
  ASSERT_TRUE(r.proceed);
  EXPECT_TRUE(screen.messages.empty());
  // The expected names are in byte order, where uppercase letters sort first, so "COLOR.DBF" comes
  // before "Config.ini".
  EXPECT_EQ(test::listFolder(dir.path()),
            (std::vector<std::string>{"COLOR.DBF", "Config.ini", "FORUM.CDX", "FORUM.DBF", "FORUM.FPT",
                                      "FORUMDIR.DBF", "HTMLSIGN.DBF", "NOTUSER.DBF"}));
  EXPECT_EQ(r.ini, IniValues{});
  const Settings& s = settings();
  EXPECT_EQ(s.CWORKPATH, dir.folder());
  EXPECT_EQ(s.CWORKURL, "https://www.hmgforum.com/viewtopic.php");
  EXPECT_EQ(s.CWORKSIGN, "?&t=");
  EXPECT_EQ(s.BGFONT, (Rgb{255, 255, 255}));
  EXPECT_EQ(s.FGFONT, (Rgb{0, 0, 0}));
  EXPECT_EQ(s.NTRANSPARENT, 85);
  EXPECT_EQ(s.AHTMLSIGN.size(), 115u);
  EXPECT_FALSE(s.LDEBUG);
  EXPECT_TRUE(xbase::hideDeleted());

  // Of the five areas checked, only area 1 holds a table after a start: FORUM, selected, with the
  // MSGDATE order.
  ASSERT_TRUE(r.postTableOpen);
  xbase::Table* forum = xbase::workAreas().at(1);
  ASSERT_NE(forum, nullptr);
  EXPECT_EQ(xbase::workAreas().selected(), 1);
  EXPECT_EQ(forum->alias(), "FORUM");
  EXPECT_EQ(forum->order(), "MSGDATE");
  EXPECT_EQ(forum->recCount(), 0u);
  for (int area : {2, 3, 4, 5}) EXPECT_EQ(xbase::workAreas().at(area), nullptr) << area;
}

// The check runs before any table or config is written, so a failed check leaves the folder empty.
TEST_F(StartUp, NoConnectionEndsBeforeAnyFileIsTouched) {
  setenv("POSTKEEP_CHECKHOST", "no-such-host.invalid", 1);
  StartResult r = startUp({"/D"}, dir.folder());
  EXPECT_FALSE(r.proceed);
  EXPECT_EQ(screen.messages, (std::vector<test::Message>{{"Internet Connection Not Available", ""}}));
  EXPECT_TRUE(test::listFolder(dir.path()).empty());
}

// "/d" and "/Debug" both turn on debug, so only the first two characters matter, in any case.
// "-D", "D", "/X", "/" and "x/D" are ignored.
TEST_F(StartUp, SwitchesCountByTheirFirstTwoCharactersInAnyCase) {
  struct Case {
    std::vector<std::string> args;
    bool debug;
    int divisor, offset;
  };
  const Case cases[] = {
      {{}, false, 0, 0},
      {{"/d"}, true, 0, 0},
      {{"/Debug"}, true, 0, 0},
      {{"/toolbar"}, false, 14, 26},
      {{"/T", "/D"}, true, 14, 26},
      {{"-D", "D", "/X", "/", "x/D"}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // startUp keeps state between calls, so each case closes the tables and finishes the run
    // before starting again.
    xbase::workAreas().closeAll();
    finishRun();
    startUp(c.args, dir.folder());
    EXPECT_EQ(settings().LDEBUG, c.debug);
    EXPECT_EQ(settings().toolbarDivisor, c.divisor);
    EXPECT_EQ(settings().toolbarOffset, c.offset);
    // The log file exists only when debug is on. Removing it lets the next case prove the same
    // thing again.
    EXPECT_EQ(fs::exists(dir.path() / "_LOGIT2.TXT"), c.debug);
    fs::remove(dir.path() / "_LOGIT2.TXT");
  }
}

// finishRun writes the "Ende" line, so the log is read only after it. The log is CRLF-separated,
// starts with an empty line, and ONDUMMY writes its fields joined by a tab.
TEST_F(StartUp, DebugLogHasTheStartAndEndLines) {
  startUp({"/D"}, dir.folder());
  ONDUMMY({"1", "title"});
  xbase::workAreas().closeAll();
  finishRun();
  const std::string log = test::readFile(dir.path() / "_LOGIT2.TXT");
  EXPECT_TRUE(std::regex_match(log, std::regex("\r\nStart : \\d\\d:\\d\\d:\\d\\d\r\n1\ttitle\r\nEnde  : "
                                               "\\d\\d:\\d\\d:\\d\\d")))
      << log;
}

// With a config present but no transparency key, NTRANSPARENT reads 0, not the 85 of a fresh
// start. A missing key such as Width comes back as an empty string.
TEST_F(StartUp, ExistingConfigWithoutTransparencyGivesZero) {
  test::writeFile(dir.path() / "Config.ini", "[MAINWINDOW]\r\nForum=FiveWin\r\n[TRANSLATEWINDOW]\r\nTranslateCP=EN\r\n");
  StartResult r = startUp({}, dir.folder());
  EXPECT_EQ(r.ini.Forum, "FiveWin");
  EXPECT_EQ(r.ini.Width, "");
  EXPECT_EQ(settings().NTRANSPARENT, 0);
  EXPECT_EQ(settings().CTRANSLATECP, "EN");
}

TEST_F(StartUp, ColoursAndFirstForumComeFromTheTables) {
  xbase::Table::create(dir.path() / "COLOR.DBF", colorFields());
  {
    auto t = xbase::Table::open(dir.path() / "COLOR.DBF", xbase::OpenMode::Exclusive);
    ASSERT_TRUE(t->appendBlank());
    t->setNumber("BACKGROUND", 255);
    // The stored number packs a colour as r + 256·g + 65536·b. So 65536·2 + 256 is Rgb{0, 1, 2},
    // and 255 is Rgb{255, 0, 0}.
    t->setNumber("FOREGRAUND", 65536 * 2 + 256);
    t->commit();
  }
  fs::create_directory(dir.path() / "hmg");
  xbase::Table::create(dir.path() / "FORUMDIR.DBF", forumDirFields());
  {
    auto t = xbase::Table::open(dir.path() / "FORUMDIR.DBF", xbase::OpenMode::Exclusive);
    for (const char* name : {"Deleted", "First", "Second"}) {
      ASSERT_TRUE(t->appendBlank());
      t->setString("FORUMNAME", name);
      t->setString("LOCALPATH", (dir.path() / "hmg").string() + "/");
      t->setString("FORUMURL", std::string("https://") + name + ".example/viewtopic.php");
      t->setString("THREADSIGN", "?t=");
      t->commit();
    }
    // Record 1 is marked deleted, and deleted rows are hidden, so "First" becomes the working
    // forum.
    t->goTo(1);
    t->deleteRecord();
    t->commit();
  }
  StartResult r = startUp({}, dir.folder());
  EXPECT_TRUE(screen.messages.empty());
  EXPECT_EQ(settings().BGFONT, (Rgb{255, 0, 0}));
  EXPECT_EQ(settings().FGFONT, (Rgb{0, 1, 2}));
  EXPECT_EQ(settings().CWORKURL, "https://First.example/viewtopic.php");
  EXPECT_EQ(settings().CWORKSIGN, "?t=");
  EXPECT_EQ(settings().CWORKPATH, (dir.path() / "hmg").string() + "/");
  EXPECT_TRUE(r.postTableOpen);
  // The post table is made under the forum's LOCALPATH, not in the start folder.
  EXPECT_TRUE(fs::exists(dir.path() / "hmg" / "FORUM.CDX"));
  EXPECT_FALSE(fs::exists(dir.path() / "FORUM.DBF"));
}

TEST_F(StartUp, UnopenableColourTableKeepsTheStartColours) {
  test::writeFile(dir.path() / "COLOR.DBF", "garbage");
  startUp({}, dir.folder());
  ASSERT_FALSE(screen.messages.empty());
  // The message box as always, with the reason on its second line.
  EXPECT_EQ(screen.messages[0].title, "COLOR.DBF");
  EXPECT_EQ(screen.messages[0].text, "Error open DBF\r\n" + (dir.path() / "COLOR.DBF").string() +
                                         ": truncated table header");
  // When COLOR.DBF cannot be read, the start colours stay. They differ from the pair that the
  // first test gets from a newly created table.
  EXPECT_EQ(settings().BGFONT, (Rgb{0, 0, 0}));
  EXPECT_EQ(settings().FGFONT, (Rgb{153, 217, 234}));
}

// Leading blanks are skipped, a sign is kept, and reading stops at the first non-digit. Empty or
// non-numeric text gives 0.
TEST(LeadingNumber, ReadsLikeVal) {
  EXPECT_EQ(leadingNumber("85"), 85);
  EXPECT_EQ(leadingNumber("  42abc"), 42);
  EXPECT_EQ(leadingNumber("-7"), -7);
  EXPECT_EQ(leadingNumber(""), 0);
  EXPECT_EQ(leadingNumber("abc"), 0);
}

}  // namespace
}  // namespace postkeep::core
