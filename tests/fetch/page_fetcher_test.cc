/*
 * Tests the page download (DOWNLOADFROMWWW), the thread file name (GETTHREADFILENAME) and today's
 * number (YYMMDD) with a ScriptedHttp that replays one Script and a RecordingUi that keeps every
 * status line, box and event pump. The fetcher reports through shared global state (fetchFlags,
 * errorList, skippedPages), so the fixture resets all three before each test and gives each test
 * its own temporary folder. Each test then checks the written or removed file, what was shown, and
 * which flags and lists changed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings.h"
#include "download_support.h"
#include "fetch/error_list.h"
#include "fetch/page_fetcher.h"

namespace postkeep::fetch {
namespace {

namespace fs = std::filesystem;
using testing::RecordingUi;
using testing::Script;
using testing::ScriptedHttp;
using testing::Shown;

// Builds a Script for a request that completes and answers with this HTTP status and body.
Script reply(int status, std::string body) {
  Script s;
  s.status = status;
  s.body = std::move(body);
  return s;
}

// Builds a Script whose request fails in transport; the description is the text the fetcher is
// expected to show.
Script failing(std::string description) {
  Script s;
  s.fail = true;
  s.description = std::move(description);
  return s;
}

// Reads in binary mode so CR LF pairs and NUL bytes compare exactly as they were written.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class PageFetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep concurrent runs and separate tests out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("pk_fetcher_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left behind by an earlier run that ended before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The name GETTHREADFILENAME gives topic 42 in dir_, as the file name test confirms.
    file_ = (dir_ / "T0000042.HTML").string();
    // These globals outlive a test, so a stopRequest or listed error from one test would otherwise
    // leak into the next.
    fetchFlags() = {};
    errorList().clear();
    skippedPages().clear();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string file_;
  RecordingUi ui_;
};

TEST_F(PageFetcherTest, ReplyOf200IsWrittenByteForByte) {
  // The explicit length of 12 keeps the embedded NUL, which would otherwise end the literal after
  // "A"; the UTF-8 pair checks that no bytes are recoded.
  std::string bytes = std::string("<html>\r\nA\0B\n", 12) + "\xC3\xA4 end";
  ScriptedHttp http(reply(200, bytes));
  EXPECT_TRUE(DOWNLOADFROMWWW("https://board.example/viewtopic.php?&t=42", file_, 42));
  EXPECT_EQ(readFile(file_), bytes);
  ASSERT_EQ(http.progids.size(), 1u);
  // One request object is made per download, and it uses this ProgID.
  EXPECT_EQ(http.progids[0], "MSXML2.ServerXMLHTTP");
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_TRUE(errorList().empty());
}

TEST_F(PageFetcherTest, UrlWithoutHttpMakesNoRequestAndRemovesTheOldFile) {
  std::ofstream(file_) << "old page";
  ScriptedHttp http;
  EXPECT_FALSE(DOWNLOADFROMWWW("ftp://board.example/x", file_, 42));
  // The old page is deleted even though no request is made, so a stale file never stands for this
  // topic.
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(http.sent.empty());
  EXPECT_TRUE(ui_.shown.empty());
}

// A non-200 reply only removes the old file and adds an entry to skippedPages with its status; it
// shows nothing and the run goes on.
TEST_F(PageFetcherTest, OtherStatusWritesNothingAndReportsNothing) {
  std::ofstream(file_) << "old page";
  ScriptedHttp http(reply(404, "not here"));
  EXPECT_FALSE(DOWNLOADFROMWWW("http://board.example/viewtopic.php?&t=42", file_, 42));
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_TRUE(errorList().empty());
  EXPECT_FALSE(fetchFlags().stopRequest);
  ASSERT_EQ(skippedPages().size(), 1u);
  EXPECT_EQ(skippedPages()[0].status, 404);
}

TEST_F(PageFetcherTest, TransportFailureShowsASelfClosingBoxAndListsTheTopic) {
  ScriptedHttp http(failing("Could not resolve host: nonexistent.invalid"));
  EXPECT_FALSE(DOWNLOADFROMWWW("http://nonexistent.invalid/viewtopic.php?&t=42", file_, 42));
  // A status line with the error icon comes first, then a box that closes itself after 3000 ms;
  // only the "Error Thread No." line goes into the error list.
  std::vector<Shown> expected = {
      {"status", "Could not resolve host: nonexistent.invalid", "ICOERROR", 0},
      {"timed", "Error Thread No. : 42\r\nCould not resolve host: nonexistent.invalid", "readyState NIL", 3000},
  };
  EXPECT_EQ(ui_.shown, expected);
  ASSERT_EQ(errorList().size(), 1u);
  EXPECT_EQ(errorList()[0].text, "Error Thread No. : 42");
  EXPECT_EQ(errorList()[0].topicNo, 42);
  EXPECT_FALSE(fetchFlags().stopRequest);
  EXPECT_FALSE(fetchFlags().stopBoxPending);
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PageFetcherTest, RequestSentButNotCompleteStopsWithOneStopBox) {
  // With no stop box left to show, a request that ends in readyState 3 still sets stopRequest and
  // shows a single box.
  fetchFlags().stopBoxPending = false;  // already used up by an earlier failure
  Script incomplete;
  incomplete.stateAfterSend = 3;
  ScriptedHttp http(incomplete);
  EXPECT_FALSE(DOWNLOADFROMWWW("http://board.example/viewtopic.php?&t=7", file_, 7));
  EXPECT_TRUE(fetchFlags().stopRequest);
  EXPECT_FALSE(fetchFlags().stopBoxPending);
  std::vector<Shown> expected = {
      {"box", std::string("Error : ") + kNotComplete, "readyState 3", 0},
  };
  EXPECT_EQ(ui_.boxes(), expected);
  EXPECT_EQ(errorList().size(), 1u);
}

TEST_F(PageFetcherTest, MissingRequestObjectFailsLikeATransportFailure) {
  // No ScriptedHttp exists here, so no request object can be made, and the same timed box as for a
  // transport failure carries kNoRequestObject.
  EXPECT_FALSE(DOWNLOADFROMWWW("http://board.example/viewtopic.php?&t=9", file_, 9));
  std::vector<Shown> expected = {
      {"timed", std::string("Error Thread No. : 9\r\n") + kNoRequestObject, "readyState NIL", 3000},
  };
  EXPECT_EQ(ui_.boxes(), expected);
  EXPECT_EQ(errorList().size(), 1u);
}

TEST_F(PageFetcherTest, RequestThatNeverOpensGivesUpAfterSixWaits) {
  Script closed;
  closed.neverOpens = true;
  ScriptedHttp http(closed);
  EXPECT_FALSE(DOWNLOADFROMWWW("http://board.example/viewtopic.php?&t=5", file_, 5));
  // Six waits with events pumped, and once more by the status line.
  EXPECT_EQ(ui_.pumps, 6 + 1);
  EXPECT_TRUE(http.sent.empty());
  ASSERT_EQ(ui_.boxes().size(), 1u);
  EXPECT_EQ(ui_.boxes()[0].text, std::string("Error Thread No. : 5\r\n") + kOpenTimedOut);
}

TEST_F(PageFetcherTest, PageThatCannotBeWrittenIsAFailureNotASuccess) {
  ScriptedHttp http(reply(200, "page"));
  std::string unwritable = (dir_ / "no-such-folder" / "T0000001.HTML").string();
  // The folder does not exist, so writing fails; the failure is listed and stops the run.
  EXPECT_FALSE(DOWNLOADFROMWWW("http://board.example/viewtopic.php?&t=1", unwritable, 1));
  EXPECT_EQ(errorList().size(), 1u);
  EXPECT_TRUE(fetchFlags().stopRequest);
}

TEST_F(PageFetcherTest, ThreadFileNameHasSevenDigitsAndOneSeparator) {
  // A trailing separator on the folder is not doubled, and 241215 is padded to seven digits,
  // giving T0241215.HTML.
  for (std::string folder : {dir_.string(), dir_.string() + "/"}) {
    std::string name = GETTHREADFILENAME(folder, 241215);
    EXPECT_EQ(name, (dir_ / "T0241215.HTML").string());
  }
  std::ofstream(dir_ / "T0000042.HTML") << "old";
  EXPECT_EQ(GETTHREADFILENAME(dir_.string(), 42), file_);
  // GETTHREADFILENAME deletes an existing file of that name.
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PageFetcherTest, YymmddIsTodaysDate) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[8];
  // %y%m%d gives six digits; stoll turns them into the number YYMMDD is expected to return,
  // dropping a leading zero of the year.
  std::strftime(text, sizeof text, "%y%m%d", &local);
  EXPECT_EQ(YYMMDD(), std::stoll(text));
}

}  // namespace
}  // namespace postkeep::fetch
