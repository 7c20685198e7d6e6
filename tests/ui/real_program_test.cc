// The real program under Xvfb, driven with xdotool: hot keys, Escape, a
// second copy, the end. Skipped when Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dialog_support.h"
#include "tools/sample_forum.h"
#include "ui_support.h"
#include "xvfb_support.h"

namespace postkeep::ui {
namespace {

using test::Display;
using test::installed;
using test::Process;

TEST(RealProgram, HotKeysEscapeSecondCopyAndExit) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  test::ProgramFolder folder;
  const Display display(folder);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

  Process first({POSTKEEP_GUI_PROGRAM, "--home", folder.folder(), "/D"}, display.env());
  const std::string main = display.window("^Postkeep v0.4.4$");
  ASSERT_FALSE(main.empty()) << "the main window did not show";

  // Ctrl+U without an author filter: the message box, closed with Enter.
  display.keys(main, "ctrl+u");
  const std::string box = display.window("^Error Author$", 20);
  ASSERT_FALSE(box.empty());
  display.keys(box, "Return");
  EXPECT_TRUE(display.gone("^Error Author$"));

  // F9 drops the forum list down; Escape closes the list, a second Escape
  // is taken by the window and ignored.
  display.keys(main, "F9");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  display.keys(main, "Escape Escape Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(first.running());
  EXPECT_EQ(display.window("^Postkeep v0.4.4$", 5), main);

  // A second copy says so, brings the first to the front and ends.
  Process second({POSTKEEP_GUI_PROGRAM, "--home", folder.folder()}, display.env());
  const std::string notice =
      display.run("timeout 30 xdotool search --sync --onlyvisible --pid " + std::to_string(second.pid()) +
                  " | head -n 1");
  ASSERT_FALSE(notice.empty()) << "the second copy showed no message";
  display.keys(notice, "Return");
  EXPECT_EQ(second.wait(30), 0);
  EXPECT_TRUE(first.running());

  // E&xit from the menu ends the program; Config.ini is not saved at the end.
  const std::string ini = test::readFile(folder.path() / "Config.ini");
  display.keys(main, "alt+m x");
  EXPECT_EQ(first.wait(30), 0);
  EXPECT_EQ(test::readFile(folder.path() / "Config.ini"), ini);
  const std::string log = test::readFile(folder.path() / "_LOGIT2.TXT");
  EXPECT_NE(log.find("raised by a second copy"), std::string::npos) << log;
  EXPECT_NE(log.find("Ende  : "), std::string::npos) << log;
}


// The range download by keyboard alone: F7, a range typed into the dialog,
// Enter on "&Go"; the table then holds what postkeep-cli mirror makes of the
// same range. Closing the main window during a long run ends the program at
// once, with a sound table.
TEST(RealProgram, RangeDownloadByKeyboard) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  tools::SampleForum forum;
  forum.start();
  test::ProgramFolder folder;
  const std::string settings = "[Settings]\nCheckHost=\nForumUrl1=" + forum.topicUrl() +
                               "\nRequestTimeout=10\nConnectTimeout=5\n";
  std::ofstream(folder.path() / "postkeep.ini") << settings;
  const Display display(folder);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string table = (folder.path() / "FORUM.DBF").string();
  {
    Process program({POSTKEEP_GUI_PROGRAM, "--home", folder.folder()}, display.env());
    const std::string main = display.window("^Postkeep v0.4.4$");
    ASSERT_FALSE(main.empty()) << "the main window did not show";
    display.keys(main, "F7");
    const std::string dialog = display.window("^HMG Forum$", 30);
    ASSERT_FALSE(dialog.empty()) << "the range dialog did not show";
    // The focus is on "&Go": Tab goes round to the range.
    display.keys(dialog, "Tab ctrl+a 1 Tab ctrl+a 1 0 1 Tab Return");
    EXPECT_TRUE(display.gone("^HMG Forum$", 180)) << "the run did not end";
    EXPECT_TRUE(display.run("xdotool search --onlyvisible --name '^Error List$'").empty());
    display.keys(main, "alt+m x");
    ASSERT_EQ(program.wait(30), 0);
  }
  const std::string cliHome = folder.folder() + "cli";
  std::filesystem::create_directories(cliHome);
  std::ofstream(cliHome + "/postkeep.ini") << settings;
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "--home", cliHome, "init"}), 0);
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "--home", cliHome, "mirror", "--forum", "HMG Forum", "--from",
                              "1", "--to", "101"}),
            0);
  std::string byWindow, byCli;
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", table}, &byWindow), 0);
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", cliHome + "/FORUM.DBF"}, &byCli), 0);
  EXPECT_NE(byWindow.find("\"TOPICNO\":101"), std::string::npos);
  EXPECT_EQ(byWindow, byCli);

  // A long, slow run; the main window closed through its menu meanwhile.
  forum.setLatency(30);
  Process program({POSTKEEP_GUI_PROGRAM, "--home", folder.folder()}, display.env());
  const std::string main = display.window("^Postkeep v0.4.4$");
  ASSERT_FALSE(main.empty());
  display.keys(main, "F7");
  const std::string dialog = display.window("^HMG Forum$", 30);
  ASSERT_FALSE(dialog.empty());
  display.keys(dialog, "Tab ctrl+a 2 0 0 Tab ctrl+a 5 0 0 0 Return");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(program.running());
  display.keys(main, "alt+m x");
  EXPECT_EQ(program.wait(15), 0) << "the program did not end with its window";
  std::string report, after;
  EXPECT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "check", table}, &report), 0) << report;
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", table}, &after), 0);
  EXPECT_NE(after.find("\"TOPICNO\":200"), std::string::npos) << "the run had begun";
  forum.stop();
}

}  // namespace
}  // namespace postkeep::ui
