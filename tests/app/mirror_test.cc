#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "../file_faults.h"
#include "app/cli.h"
#include "core/app_config.h"
#include "core/schemas.h"
#include "tools/sample_forum.h"
#include "tools/sample_pages.h"
#include "xbase/table.h"

namespace postkeep::app {
namespace {

namespace fs = std::filesystem;

// Program folders whose first forum ("HMG Forum") is the in-process sample forum.
class MirrorCommand : public ::testing::Test {
 public:
  void SetUp() override {
    std::random_device seed;
    base_ = fs::temp_directory_path() / ("postkeep-mirror-" + std::to_string(seed()) + std::to_string(seed()));
    forum_.start();
    saved_ = core::appConfig();
    ::setenv("POSTKEEP_REQUESTTIMEOUT", "5", 1);
    ::setenv("POSTKEEP_CONNECTTIMEOUT", "5", 1);
  }
  void TearDown() override {
    forum_.stop();
    core::appConfig() = saved_;
    ::unsetenv("POSTKEEP_REQUESTTIMEOUT");
    ::unsetenv("POSTKEEP_CONNECTTIMEOUT");
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  fs::path home(const std::string& name) {
    fs::path dir = base_ / name;
    if (!fs::exists(dir / "FORUMDIR.DBF")) {
      fs::create_directories(dir);
      const fs::path saved = fs::current_path();
      fs::current_path(dir);
      core::appConfig().ForumUrl1 = forum_.topicUrl();
      core::CREATEFORUMDBF((dir / "FORUMDIR.DBF").string());
      core::CREATESTRIPHTML((dir / "HTMLSIGN.DBF").string());
      fs::current_path(saved);
    }
    return dir;
  }

  int run(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", dir.string()});
    out_.str({});
    err_.str({});
    return runCli(args, out_, err_);
  }

  std::string dump(const fs::path& dir) {
    EXPECT_EQ(run(dir, {"dbf", "dump", "FORUM.DBF"}), 0) << err_.str();
    return out_.str();
  }

  static int posts(int first, int last) {
    int n = 0;
    for (int t = first; t <= last; ++t) n += tools::samplePostCount({}, t);
    return n;
  }

  // Starts `postkeep-cli --home DIR ARGS` as a child process: the program
  // itself when it has been built, else this test program running the same
  // command line after a fork.
  pid_t spawn(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", dir.string()});
    const fs::path binary = fs::path(POSTKEEP_BINARY_DIR) / "src/app/postkeep-cli";
    pid_t pid = ::fork();
    if (pid == 0) {
      if (fs::exists(binary)) {
        std::vector<char*> argv;
        std::string program = binary.string();
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
      }
      std::ostringstream out, err;
      ::_exit(runCli(args, out, err));
    }
    return pid;
  }

  // Waits until the server has answered `count` requests (at most 60 s).
  void awaitRequests(size_t count) {
    for (int i = 0; i < 6000 && forum_.requestCount() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(forum_.requestCount(), count);
  }

  // Opens the table, checks its index and that no post is stored twice.
  void expectSoundTable(const fs::path& dir, uint32_t records) {
    EXPECT_EQ(run(dir, {"dbf", "check", "FORUM.DBF"}), 0) << out_.str() << err_.str();
    auto table = xbase::Table::open(dir / "FORUM.DBF", xbase::OpenMode::Exclusive);
    EXPECT_EQ(table->recCount(), records);
    std::set<std::string> keys;
    for (uint32_t r = 1; r <= table->recCount(); ++r) {
      table->goTo(r);
      keys.insert(table->getRaw("TOPICNO") + table->getRaw("TDATE") + table->getRaw("TTIME"));
    }
    EXPECT_EQ(keys.size(), table->recCount());
  }

  // Mirrors topics 1..last to the end and checks the table.
  void completeAndCheck(const fs::path& dir, int last) {
    ASSERT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", std::to_string(last)}), 0)
        << out_.str() << err_.str();
    expectSoundTable(dir, static_cast<uint32_t>(posts(1, last)));
  }

  tools::SampleForum forum_;
  core::AppConfig saved_;
  fs::path base_;
  std::ostringstream out_, err_;
};

// A mirrored range gives the very table that importing the same pages, topic
// by topic and page by page, gives.
TEST_F(MirrorCommand, SameTableAsImportingTheSamePages) {
  const fs::path mirrored = home("mirrored");
  ASSERT_EQ(run(mirrored, {"mirror", "--forum", "HMG", "--from", "45", "--to", "60", "--jobs", "4"}), 0)
      << out_.str() << err_.str();
  EXPECT_THAT(out_.str(), ::testing::HasSubstr(std::to_string(posts(45, 60)) + " posts stored"));

  const fs::path imported = home("imported");
  for (int topic = 45; topic <= 60; ++topic) {
    std::vector<std::string> args = {"import-page", "--forum", "HMG", "--topic", std::to_string(topic)};
    int count = tools::samplePostCount({}, topic);
    for (int start = 0; start == 0 || start < count; start += 10) {
      fs::path file = imported / ("page-" + std::to_string(topic) + "-" + std::to_string(start) + ".html");
      std::ofstream(file, std::ios::binary) << tools::sampleTopicPage({}, topic, start);
      args.push_back(file.string());
    }
    ASSERT_EQ(run(imported, args), 0) << err_.str();
  }
  std::string expected = dump(imported);
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(dump(mirrored), expected);
}

TEST_F(MirrorCommand, FailedFetchesAreListedAndTheExitCodeSaysSo) {
  const fs::path dir = home("failing");
  forum_.setTopicFault(3, tools::SampleFault::CutConnection);
  forum_.setTopicFault(4, tools::SampleFault::ServerError);
  EXPECT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", "5"}), 1);
  EXPECT_THAT(out_.str(), ::testing::HasSubstr("Error Thread No. : 3"));
  EXPECT_THAT(out_.str(), ::testing::HasSubstr("not fetched, HTTP status 500"));
  forum_.clearFaults();
  EXPECT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", "5"}), 0) << out_.str();
  expectSoundTable(dir, static_cast<uint32_t>(posts(1, 5)));
}

// A disk that runs full mid-run: the run ends with the real error and the
// error list, exit 1, and once there is room again the table checks sound,
// and the next run stores the rest, no post lost or stored twice.
TEST_F(MirrorCommand, AFullDiskEndsTheRunWithTheRealErrorAndLeavesASoundTable) {
  const fs::path dir = home("full");
  ASSERT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", "3"}), 0) << err_.str();
  testing::FullDisk disk(40 * 1024);
  int code = 0;
  {
    testing::FaultScope scope(disk);
    code = run(dir, {"mirror", "--forum", "HMG", "--from", "4", "--to", "80"});
  }
  EXPECT_EQ(code, 1) << out_.str() << err_.str();
  EXPECT_GT(disk.refused(), 0u);
  EXPECT_THAT(out_.str(), ::testing::HasSubstr("Error List"));
  EXPECT_THAT(out_.str(), ::testing::HasSubstr("No space left on device"));
  EXPECT_LT(forum_.requestCount(), 80u) << "the run did not stop at the failure";
  EXPECT_EQ(run(dir, {"dbf", "check", "FORUM.DBF"}), 0) << out_.str() << err_.str();
  completeAndCheck(dir, 80);
}

TEST_F(MirrorCommand, RenewRenewCodeAndCleanWorkOnTheMirroredTable) {
  const fs::path dir = home("maintained");
  ASSERT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", "8"}), 0) << err_.str();
  tools::SampleBoard edited;
  edited.revision = 1;
  forum_.setBoard(edited);
  EXPECT_EQ(run(dir, {"renew", "--forum", "HMG", "--topic", "2"}), 0) << err_.str();
  EXPECT_THAT(out_.str(), ::testing::HasSubstr("topic 2 renewed: 1 posts added"));
  forum_.clearLog();
  // Every topic with code gains the post of the new revision.
  EXPECT_EQ(run(dir, {"renew-code", "--forum", "HMG"}), 0) << err_.str();
  EXPECT_THAT(out_.str(), ::testing::HasSubstr("topics with code renewed: "));
  EXPECT_GT(forum_.requestCount(), 0u);
  uint32_t records = xbase::Table::open(dir / "FORUM.DBF", xbase::OpenMode::Exclusive)->recCount();
  EXPECT_GT(records, static_cast<uint32_t>(posts(1, 8) + 1));
  EXPECT_EQ(run(dir, {"clean", "--forum", "HMG"}), 0) << err_.str();
  EXPECT_THAT(out_.str(), ::testing::HasSubstr(std::to_string(records) + " records cleaned"));
  EXPECT_EQ(run(dir, {"dbf", "check", "FORUM.DBF"}), 0) << out_.str();
}

TEST_F(MirrorCommand, UsageErrors) {
  const fs::path dir = home("usage");
  EXPECT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "5", "--to", "4"}), 2);
  EXPECT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "x", "--to", "4"}), 2);
  EXPECT_EQ(run(dir, {"mirror", "--from", "1", "--to", "4"}), 2);
  EXPECT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", "4", "--jobs", "0"}), 2);
  EXPECT_EQ(run(dir, {"mirror", "--forum", "nothing like it", "--from", "1", "--to", "4"}), 1);
  EXPECT_EQ(run(dir, {"renew", "--forum", "HMG"}), 2);
  // Topic numbers the post table cannot hold.
  EXPECT_EQ(run(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", "10000000000"}), 1);
  EXPECT_THAT(err_.str(), ::testing::HasSubstr("topic 10000000000 does not fit"));
  EXPECT_EQ(run(dir, {"renew", "--forum", "HMG", "--topic", "10000000000"}), 1);
  EXPECT_EQ(forum_.requestCount(), 0u);
}

// A mirror of topics 1..last with 15 ms added per request, sent `signal`
// once it is under way; returns how the child ended.
int signalMidRun(const fs::path& dir, int last, int signal, MirrorCommand& test) {
  test.forum_.setLatency(15);
  pid_t child = test.spawn(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", std::to_string(last), "--jobs", "2"});
  EXPECT_GT(child, 0);
  test.awaitRequests(40);
  ::kill(child, signal);
  int status = 0;
  ::waitpid(child, &status, 0);
  test.forum_.setLatency(0);
  return status;
}

// A mirror killed outright leaves a table that opens and checks clean, and
// the next mirror of the range completes it without storing a post twice.
TEST_F(MirrorCommand, KilledMidRunTheTableSurvivesAndTheNextRunCompletes) {
  const fs::path dir = home("killed");
  int status = signalMidRun(dir, 150, SIGKILL, *this);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The table opens (an index bag its writer did not close is rebuilt from
  // the table on opening) and then checks clean.
  xbase::Table::open(dir / "FORUM.DBF", xbase::OpenMode::Exclusive)->close();
  EXPECT_EQ(run(dir, {"dbf", "check", "FORUM.DBF"}), 0) << out_.str() << err_.str();
  completeAndCheck(dir, 150);
}

// Ctrl+C once: the run ends after the topic under way, with exit code 130.
TEST_F(MirrorCommand, InterruptStopsTheRunAfterTheTopicUnderWay) {
  const fs::path dir = home("interrupted");
  int status = signalMidRun(dir, 200, SIGINT, *this);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_LT(forum_.requestCount(), 200u) << "the run did not go on to the end";
  completeAndCheck(dir, 200);
}

// Ctrl+C twice: the run ends at once, even inside a request that would hang
// for half a minute, and leaves the tables closed.
TEST_F(MirrorCommand, SecondInterruptEndsAtOnceWithTheTableClosed) {
  const fs::path dir = home("broken-off");
  forum_.setTopicFault(12, tools::SampleFault::NeverAnswer);
  ::setenv("POSTKEEP_REQUESTTIMEOUT", "30", 1);
  pid_t child = spawn(dir, {"mirror", "--forum", "HMG", "--from", "1", "--to", "40", "--jobs", "1"});
  ASSERT_GT(child, 0);
  for (int i = 0; i < 6000 && forum_.requestsFor(12) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(forum_.requestsFor(12), 1u);
  ::kill(child, SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(child, SIGINT);
  int status = 0;
  pid_t ended = 0;
  // Far less than the request's own 30 seconds.
  for (int i = 0; i < 1500 && ended == 0; ++i) {
    ended = ::waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the second Ctrl+C did not end the run";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // Closed tables: the index bag checks clean without being rebuilt first.
  EXPECT_EQ(run(dir, {"dbf", "check", "FORUM.DBF"}), 0) << out_.str() << err_.str();
  forum_.clearFaults();
  ::setenv("POSTKEEP_REQUESTTIMEOUT", "5", 1);
  completeAndCheck(dir, 40);
}

}  // namespace
}  // namespace postkeep::app
