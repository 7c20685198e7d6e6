#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "app/cli.h"

namespace postkeep::app {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CliStart : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("POSTKEEP_CHECKHOST", "", 1);  // no public host in tests
    std::random_device seed;
    home = fs::temp_directory_path() / ("postkeep-init-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(home);
  }
  void TearDown() override {
    unsetenv("POSTKEEP_CHECKHOST");
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home.string()});
    out.str({});
    err.str({});
    return runCli(args, out, err);
  }

  std::set<std::string> files() const {
    std::set<std::string> names;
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
  const auto ini_time = fs::last_write_time(home / "Config.ini");

  ASSERT_EQ(run({"init"}), 0) << err.str();
  EXPECT_EQ(files(), expected);
  EXPECT_EQ(fs::last_write_time(home / "Config.ini"), ini_time) << "a later start must not rewrite Config.ini";
}

TEST_F(CliStart, DebugSwitchBeforeTheCommandWritesTheLog) {
  ASSERT_EQ(run({"/debug", "init"}), 0) << err.str();
  ASSERT_TRUE(fs::exists(home / "_LOGIT2.TXT"));
  ASSERT_EQ(run({"init"}), 0) << err.str();
  EXPECT_EQ(files().count("_LOGIT2.TXT"), 1u) << "without /D the old log is left alone";
}

TEST_F(CliStart, ForumsListsTheDefaultsAndChoosesByBeginningWithTheLaterMatchWinning) {
  ASSERT_EQ(run({"init"}), 0) << err.str();
  ASSERT_EQ(run({"forums"}), 0) << err.str();
  std::istringstream lines(out.str());
  std::vector<std::string> names;
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find('\t')));
  EXPECT_THAT(names, ::testing::ElementsAre("HMG Forum", "FiveWin", "Xbase++", "Express++"));

  ASSERT_EQ(run({"forums", "--forum", "xBASE"}), 0) << err.str();
  EXPECT_THAT(out.str(), ::testing::StartsWith("Xbase++\t"));
  EXPECT_THAT(out.str(), HasSubstr("\t?&t=\n"));

  // An empty name matches every row: the last one wins, as in the forum selector.
  ASSERT_EQ(run({"forums", "--forum", ""}), 0) << err.str();
  EXPECT_THAT(out.str(), ::testing::StartsWith("Express++\t"));
}

TEST_F(CliStart, ExitCodesTellFailureFromUsage) {
  ASSERT_EQ(run({"init"}), 0) << err.str();
  EXPECT_EQ(run({"forums", "--forum", "no such board"}), 1);
  EXPECT_THAT(err.str(), HasSubstr("no forum matches"));
  EXPECT_EQ(run({"forums", "--bogus"}), 2);
  EXPECT_EQ(run({"no-such-command"}), 2);
  EXPECT_EQ(run({}), 2);
}

}  // namespace
}  // namespace postkeep::app
