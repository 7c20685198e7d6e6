/*
 * Tests the command-line front end against a fresh program folder in the system temp directory,
 * made anew for each test. Each test calls run(), which prepends "--home <folder>" and clears both
 * output streams before calling runCli, so each check sees only the latest command's output and
 * exit code. The tests check that init makes the program folder and keeps it on later starts, and
 * that forum listing and choosing work. They also check the split between exit codes 1 and 2, how
 * a post table that cannot be opened is reported, and that a very long folder path still works.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "../file_faults.h"
#include "app/cli.h"

namespace postkeep::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CliStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // Overwrite flag 1 replaces any value already set in the environment; TearDown unsets it so it
    // does not reach other test programs.
    setenv("POSTKEEP_CHECKHOST", "", 1);  // no public host in tests
    std::random_device seed;
    // Two random_device draws make the folder name unique enough that tests running at the same
    // time do not share a program folder.
    home = fs::temp_directory_path() / ("postkeep-init-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(home);
  }
  void TearDown() override {
    unsetenv("POSTKEEP_CHECKHOST");
    std::error_code ec;
    // The error_code overload keeps TearDown from throwing when the folder is already gone or
    // partly removed.
    fs::remove_all(home, ec);
  }

  int run(std::vector<std::string> args) {
    // Example: run({"init"}) calls runCli with {"--home", home, "init"}.
    args.insert(args.begin(), {"--home", home.string()});
    out.str({});
    err.str({});
    return runCli(args, out, err);
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
    // Lists only the top level, not subfolders; a set makes the comparison independent of
    // directory order.
    for (const auto& entry : fs::directory_iterator(home)) names.insert(entry.path().filename().string());
    return names;
  }

  fs::path home;
  std::ostringstream out, err;
};

TEST_F(CliStart, InitCreatesTheProgramFolderOnceAndKeepsItOnTheNextStart) {
  ASSERT_EQ(run({"init"}), 0) << err.str();
  const std::set<std::string> expected{"COLOR.DBF",    "Config.ini", "FORUM.CDX", "FORUM.DBF",
                                       "FORUM.FPT",    "FORUMDIR.DBF", "HTMLSIGN.DBF", "NOTUSER.DBF"};
  EXPECT_EQ(files(), expected);
  // The time is taken after the first init so the second init can be shown not to have touched the
  // file.
  const auto ini_time = fs::last_write_time(home / "Config.ini");

  ASSERT_EQ(run({"init"}), 0) << err.str();
  EXPECT_EQ(files(), expected);
  EXPECT_EQ(fs::last_write_time(home / "Config.ini"), ini_time) << "a later start must not rewrite Config.ini";
}

TEST_F(CliStart, DebugSwitchBeforeTheCommandWritesTheLog) {
  // The switch comes before the command name, so the parser has to accept it in that position.
  ASSERT_EQ(run({"/debug", "init"}), 0) << err.str();
  ASSERT_TRUE(fs::exists(home / "_LOGIT2.TXT"));
  ASSERT_EQ(run({"init"}), 0) << err.str();
  // A count of 1 means the earlier log is neither deleted nor kept from being written again.
  EXPECT_EQ(files().count("_LOGIT2.TXT"), 1u) << "without /D the old log is left alone";
}

TEST_F(CliStart, ForumsListsTheDefaultsAndChoosesByBeginningWithTheLaterMatchWinning) {
  ASSERT_EQ(run({"init"}), 0) << err.str();
  ASSERT_EQ(run({"forums"}), 0) << err.str();
  std::istringstream lines(out.str());
  std::vector<std::string> names;
  // Each output line is name, tab and further fields; only the text before the first tab is kept.
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find('\t')));
  EXPECT_THAT(names, ::testing::ElementsAre("HMG Forum", "FiveWin", "Xbase++", "Express++"));

  // "xBASE" is the start of "Xbase++" only when case is ignored, so this shows the match does not
  // depend on case.
  ASSERT_EQ(run({"forums", "--forum", "xBASE"}), 0) << err.str();
  EXPECT_THAT(out.str(), ::testing::StartsWith("Xbase++\t"));
  EXPECT_THAT(out.str(), HasSubstr("\t?&t=\n"));

  // An empty name matches every row: the last one wins, as in the forum selector.
  ASSERT_EQ(run({"forums", "--forum", ""}), 0) << err.str();
  EXPECT_THAT(out.str(), ::testing::StartsWith("Express++\t"));
}

TEST_F(CliStart, ExitCodesTellFailureFromUsage) {
  ASSERT_EQ(run({"init"}), 0) << err.str();
  // A forum that does not match is a run-time failure (1), unlike a malformed command line (2).
  EXPECT_EQ(run({"forums", "--forum", "no such board"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("no forum matches"));
  EXPECT_EQ(run({"forums", "--bogus"}), 2);
  EXPECT_EQ(run({"no-such-command"}), 2);
  // An empty argument list, an unknown option and an unknown command all count as usage errors.
  EXPECT_EQ(run({}), 2);
}

// A start that cannot open the post table ends with exit 1 and "Error open
// DBF" with the operating system's reason on the next line; the read-only
// commands still read a table they may not write.
TEST_F(CliStart, APostTableThatCannotBeOpenedEndsTheStartWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::vector<std::string> no_write;  // file names the process may not write
    const char* reason;
    const char* also_box = "";  // a box shown before "Error open DBF"
  };
  // Opening with both in and out keeps the file's length; a single byte at offset `at` is
  // overwritten in place.
  auto bytes = [](const fs::path& file, size_t at, char value) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(value);
  };
  const Case cases[] = {
      {"empty table", [](const fs::path& d) { fs::resize_file(d / "FORUM.DBF", 0); }, {}, "truncated table header"},
      {"directory",
       [](const fs::path& d) {
         fs::remove(d / "FORUM.DBF");
         fs::create_directory(d / "FORUM.DBF");
       },
       {},
       "Is a directory"},
      {"foreign kind", [&](const fs::path& d) { bytes(d / "FORUM.DBF", 0, 0x78); }, {}, "type byte 0x78"},
      {"header length", [&](const fs::path& d) { bytes(d / "FORUM.DBF", 8, 0x7f); }, {}, "header"},
      {"read-only memo file", [](const fs::path&) {}, {"FORUM.FPT"}, "Permission denied"},
      {"bag that cannot be made", [](const fs::path& d) { fs::remove(d / "FORUM.CDX"); }, {"FORUM.CDX"},
       "Permission denied", "] Error create CDX\r\n"},
      {"folder without write right",
       [](const fs::path& d) {
         // All three files are removed, so init must create them while writing the "FORUM." names
         // is denied.
         for (const char* f : {"FORUM.DBF", "FORUM.FPT", "FORUM.CDX"}) fs::remove(d / f);
       },
       {"FORUM."},
       "Permission denied"},
  };
  ASSERT_EQ(run({"init"}), 0) << err.str();
  // The pristine copy sits beside the program folder, not inside it, so restoring home does not
  // copy it into itself.
  const fs::path pristine = home.string() + ".pristine";
  fs::copy(home, pristine, fs::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the state just after init, so damage from one case does not carry into
    // the next.
    fs::remove_all(home);
    fs::copy(pristine, home, fs::copy_options::recursive);
    c.damage(home);
    // Both objects last until the end of this loop pass, so the clean and dbf commands below run
    // under the same denial.
    postkeep::testing::NoWriteRight denied(c.no_write);
    postkeep::testing::FaultScope scope(denied);
    ::testing::internal::CaptureStderr();
    const int code = run({"init"});
    // Message boxes go to the process's stderr, separate from the err stream given to runCli.
    const std::string boxes = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_THAT(out.str(), HasSubstr("FORUM.DBF\tnot open"));
    const std::string box = "] Error open DBF\r\n";
    // rfind takes the last such box in case earlier ones were shown.
    const size_t at = boxes.rfind(box);
    ASSERT_NE(at, std::string::npos) << boxes;
    // Takes the text from just after the box up to the next newline. For example, "] Error open
    // DBF\r\nIs a directory\n" gives "Is a directory".
    const std::string next_line = boxes.substr(at + box.size(), boxes.find('\n', at + box.size()) - at - box.size());
    EXPECT_THAT(next_line, HasSubstr(c.reason)) << boxes;
    // also_box defaults to "", which HasSubstr always finds, so this check only bites for the case
    // that sets it.
    EXPECT_THAT(boxes, HasSubstr(c.also_box));
    // A command on the forum names the same reason.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run({"clean", "--forum", "HMG"}), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err.str(), HasSubstr("cannot be opened: "));
    EXPECT_THAT(err.str(), HasSubstr(c.reason));
    // Only for cases that deny writes and still have both the table and its index, the read-only
    // dbf commands must succeed.
    if (!c.no_write.empty() && fs::exists(home / "FORUM.DBF") && fs::exists(home / "FORUM.CDX")) {
      for (const char* command : {"info", "check", "dump"}) {
        EXPECT_EQ(run({"dbf", command, "FORUM.DBF"}), 0) << command << err.str();
      }
    }
  }
  fs::remove_all(pristine);
}

// A program folder longer than LOCALPATH keeps its post table: the forum
// list names the folder relative to itself instead of a cut path.
TEST_F(CliStart, ALongProgramFolderKeepsItsOwnPostTable) {
  const fs::path parent = home;
  // A 100-character folder name under the scratch folder makes a long program folder path.
  home = parent / std::string(100, 'l');
  fs::create_directories(home);
  ASSERT_EQ(run({"init"}), 0) << err.str();
  EXPECT_TRUE(fs::exists(home / "FORUM.DBF"));
  EXPECT_EQ(files().count("FORUM.DBF"), 1u);
  ASSERT_EQ(run({"forums", "--forum", "HMG"}), 0) << err.str();
  // The listing shows the full folder path with a trailing slash as one tab-separated field.
  EXPECT_THAT(out.str(), HasSubstr("\t" + home.string() + "/\t"));
  for (const auto& entry : fs::directory_iterator(parent))
    EXPECT_NE(entry.path().filename(), "FORUM.DBF") << "nothing made beside the program folder";
  // home is set back so TearDown removes the parent and, with it, the long folder.
  home = parent;
}

}  // namespace
}  // namespace postkeep::app
