// The any-board reader in the downloads: the setting, a topic of 15 posts a
// page fetched page by page with no request wasted, its posts stored once
// with their running numbers, and the marker rules' steps kept with the
// setting off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "board_support.h"
#include "core/app_config.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "download_support.h"
#include "fetch/board_pages.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/parser_state.h"
#include "fetch/topic_pages.h"
#include "parser_support.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAre;

// A phpBB 3.2 board showing `perPage` posts a page; topic 7 has `posts`.
struct Board {
  // With the defaults of 37 posts at 15 a page, the topic spans (37 + 14) / 15 = 3 pages, and the
  // last page holds 7 posts.
  int posts = 37;
  int perPage = 15;

  // Builds the page that a request with "&start=start" would get. Posts are listed from index
  // `start` itself, so a start of 10 shows posts 11 to 25 while the page marker still says page 1.
  std::string page(int start) const {
    // This is ceiling division: 37 posts at 15 a page give (37 + 14) / 15 = 3. Exactly 15 posts
    // give 1 page, so that page carries no links to other pages.
    const int pages = (posts + perPage - 1) / perPage;
    // The page number is 1-based and taken from the start: 30 / 15 + 1 = 3, and 10 / 15 + 1 = 1.
    const int current = start / perPage + 1;
    // The total post count is written into the pagination block, in the same place a real board
    // puts it.
    std::string p = "<!DOCTYPE html><html lang=\"en-gb\"><head><meta charset=\"utf-8\"><title>Seven - Board</title>"
                    "</head><body><div class=\"pagination\">\n\t" + std::to_string(posts) + " posts<ul>";
    // The page-number input carries the page size in data-per-page, so a reader can learn the step
    // between pages without counting links.
    p += "<li><input type=\"number\" name=\"page-number\" data-per-page=\"" + std::to_string(perPage) + "\"></li>";
    p += "<span class=\"sr-only\">Page <strong>" + std::to_string(current) + "</strong> of <strong>" +
         std::to_string(pages) + "</strong></span>";
    // The current page is a plain span. Every other page is a link whose start is (k - 1) *
    // perPage, so with 3 pages the first page links to start=15 and start=30.
    for (int k = 1; k <= pages; ++k) {
      if (k == current)
        p += "<li class=\"active\"><span>" + std::to_string(k) + "</span></li>";
      else
        p += "<li><a class=\"button\" href=\"./viewtopic.php?t=7&amp;start=" + std::to_string((k - 1) * perPage) +
             "\">" + std::to_string(k) + "</a></li>";
    }
    p += "</ul></div>";
    // The loop stops at the end of the topic or after one page's worth of posts. For start 30 with
    // 37 posts, that is indexes 30 to 36.
    for (int n = start; n < posts && n < start + perPage; ++n) {
      // Post ids run from 1000, so index 15 becomes container p1015.
      const std::string id = std::to_string(1000 + n);
      char when[48];
      // The day is 1 + n / 20 and the minute is n % 60. For n = 15 that gives 2021-03-01T10:15:00,
      // which is what the first test expects of record 16.
      std::snprintf(when, sizeof when, "2021-03-%02dT10:%02d:00+00:00", 1 + n / 20, n % 60);
      // Only n == 0 is titled "Seven" and the rest "Re: Seven". The author is user(n % 4), so n =
      // 15 gives user3, and the body is "Post n+1". The first post on each page gets class
      // "first".
      p += "<div id=\"p" + id + "\" class=\"post has-profile\"><div class=\"postbody\"><h3" +
           std::string(n == start ? " class=\"first\"" : "") + "><a href=\"#p" + id + "\">" +
           (n == 0 ? "Seven" : "Re: Seven") + "</a></h3><p class=\"author\"><a href=\"./viewtopic.php?p=" + id +
           "#p" + id + "\">Post</a> by <strong><a class=\"username\">user" + std::to_string(n % 4) +
           "</a></strong> &raquo; <time datetime=\"" + when + "\">x</time></p><div class=\"content\">Post " +
           std::to_string(n + 1) + "</div></div></div>";
    }
    return p + "<div id=\"page-footer\"></div></body></html>";
  }
};

// Requests answered with the board's pages, by their "&start=".
class BoardRequest : public HttpRequest {
 public:
  // The request holds references, so the board and the log must outlive it. The fixture owns both.
  BoardRequest(const Board& board, std::vector<std::string>& log) : board_(board), log_(log) {}
  // Only the URL is kept; the method and async flag are ignored. The state moves to 1 (opened)
  // until send.
  void open(std::string_view, std::string_view url, bool) override {
    url_ = url;
    state_ = 1;
  }
  void setRequestHeader(std::string_view, std::string_view) override {}
  int readyState() const override { return state_; }
  // The request answers synchronously. It logs the URL, reads the number after "&start=" (seven
  // characters), or uses 0 when there is none, and jumps straight to state 4.
  void send(std::string_view) override {
    log_.push_back(url_);
    const size_t at = url_.find("&start=");
    body_ = board_.page(at == std::string::npos ? 0 : std::stoi(url_.substr(at + 7)));
    state_ = 4;
  }
  // The status is 200 only once send has run; before that it is 0.
  int status() const override { return state_ == 4 ? 200 : 0; }
  const std::string& responseBody() const override { return body_; }
  std::string responseText() const override { return body_; }
  void abort() override {}

 private:
  const Board& board_;
  std::vector<std::string>& log_;
  std::string url_, body_;
  int state_ = 0;
};

class BoardPagesTest : public ::testing::Test {
 protected:
  // The application config is saved so a test's AnyBoard change cannot leak. Settings and the post
  // table are placed in the scratch folder. Every HTTP request from then on is answered by the
  // fixture's board and logged into sent_.
  void SetUp() override {
    saved_ = core::appConfig();
    core::resetSettings(scratch_.folder());
    core::settings().CWORKURL = "http://board.example/viewtopic.php";
    core::settings().CWORKSIGN = "?t=";
    core::settings().AHTMLSIGN = core::GETHTMLSIGN();
    resetStoreState();
    openPostTableForDownload(scratch_.folder());
    // The lambda captures this, so the factory must be cleared before the fixture is destroyed,
    // which TearDown does.
    setHttpFactory([this](std::string_view) { return std::make_unique<BoardRequest>(board_, sent_); });
  }
  void TearDown() override {
    setHttpFactory(nullptr);
    core::appConfig() = saved_;
  }

  // This assumes SetUp opened the post table.
  xbase::Table& table() { return *forumTable(); }

  // Returns one field from every record, in record order. Record numbers are 1-based.
  std::vector<std::string> column(const char* field) {
    std::vector<std::string> out;
    for (uint32_t r = 1; r <= table().recCount(); ++r) {
      table().goTo(r);
      out.push_back(table().getString(field));
    }
    return out;
  }

  ScratchFolder scratch_;
  testing::RecordingUi ui_;
  core::AppConfig saved_;
  // The tests may change posts or perPage before fetching; requests read the board at send time.
  Board board_;
  std::vector<std::string> sent_;
};

TEST_F(BoardPagesTest, FifteenPostsAPageFetchedWithNoRequestWasted) {
  // This switches on the any-board reader. The other setting value is exercised in
  // WithTheSettingOffTheMarkerRulesStepByTen.
  core::appConfig().AnyBoard = 1;
  const std::string file = scratch_.folder() + "T0000007.HTML";
  const TopicPagesResult result = fetchTopicPages(7, file, false, true, nullptr);
  // Three pages mean three requests. The later two are at multiples of the page size read from the
  // first page, with no start beyond the last page.
  EXPECT_THAT(sent_, ElementsAre("http://board.example/viewtopic.php?t=7",
                                 "http://board.example/viewtopic.php?t=7&start=15",
                                 "http://board.example/viewtopic.php?t=7&start=30"));
  EXPECT_EQ(result.pages, 3);
  ASSERT_EQ(table().recCount(), 37u);
  std::vector<std::string> numbers = column("NOOFMSG"), bodies = column("BODY");
  // NOOFMSG keeps counting across pages (1 to 37), and each body matches the post's position.
  for (uint32_t r = 1; r <= 37; ++r) {
    EXPECT_EQ(std::stoi(numbers[r - 1]), static_cast<int>(r));
    EXPECT_EQ(bodies[r - 1], "Post " + std::to_string(r));
  }
  // Record 16 is index 15: author user3 (15 % 4), day 1, minute 15, and a reply title.
  table().goTo(16);
  EXPECT_EQ(table().getString("AUTHOR"), "user3");
  // The date is checked in its raw stored form, YYYYMMDD.
  EXPECT_EQ(table().getRaw("TDATE"), "20210301");
  EXPECT_EQ(table().getString("TTIME"), "10:15:00");
  EXPECT_EQ(table().getString("TOPIC"), "Re: Seven");
  // Fetched again: nothing is stored twice.
  sent_.clear();
  fetchTopicPages(7, file, false, true, nullptr);
  EXPECT_EQ(table().recCount(), 37u);
  EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(BoardPagesTest, ATopicOfOnePageIsOneRequest) {
  core::appConfig().AnyBoard = 1;
  // With 15 posts, (15 + 14) / 15 = 1 page, so the first page offers no later start.
  board_.posts = 15;
  fetchTopicPages(7, scratch_.folder() + "T0000007.HTML", false, true, nullptr);
  EXPECT_EQ(sent_.size(), 1u);
  EXPECT_EQ(table().recCount(), 15u);
}

// AnyBoard is left as SetUp restored it. Starts 10, 20 and 30 return posts from those indexes
// onward, per Board::page.
TEST_F(BoardPagesTest, WithTheSettingOffTheMarkerRulesStepByTen) {
  // The same board read by the marker rules: pages asked for at 10, 20, 30
  // (the board answers each with the page it starts in).
  fetchTopicPages(7, scratch_.folder() + "T0000007.HTML", false, true, nullptr);
  EXPECT_THAT(sent_, ElementsAre("http://board.example/viewtopic.php?t=7",
                                 "http://board.example/viewtopic.php?t=7&start=10",
                                 "http://board.example/viewtopic.php?t=7&start=20",
                                 "http://board.example/viewtopic.php?t=7&start=30"));
}

TEST_F(BoardPagesTest, LaterPagesAskedForAheadFromTheFirstPage) {
  // The same first page is read under both settings, with the setting switched on between the
  // calls.
  const std::string first = board_.page(0);
  EXPECT_THAT(laterPageStarts(first, 500), ElementsAre(10, 20, 30));  // the marker rules' hint
  core::appConfig().AnyBoard = 1;
  // Reading data-per-page (15) and the page count (3), the later starts are 15 and 30. A limit of
  // 20 keeps only 15.
  EXPECT_THAT(laterPageStarts(first, 500), ElementsAre(15, 30));
  EXPECT_THAT(laterPageStarts(first, 20), ElementsAre(15));
  // 200 posts give (200 + 14) / 15 = 14 pages, so 13 later starts (15 to 195).
  board_.posts = 200;
  EXPECT_EQ(laterPageStarts(board_.page(0), 500).size(), 13u);
}

// The ini file sets the value, an environment value of 0 or 1 overrides it, and any other
// environment value is ignored. With neither source present, the value reads as 0.
TEST(BoardPagesSetting, ReadFromTheIniFileAndTheEnvironment) {
  const auto saved = core::appConfig();
  ScratchFolder scratch;
  {
    // The stream is scoped so the file is closed and flushed before loadAppConfig reads it.
    std::ofstream ini(scratch.folder() + "postkeep.ini");
    ini << "[Settings]\nAnyBoard=1\n";
  }
  ::unsetenv("POSTKEEP_ANYBOARD");
  core::loadAppConfig(scratch.folder());
  EXPECT_EQ(core::appConfig().AnyBoard, 1);
  ::setenv("POSTKEEP_ANYBOARD", "0", 1);
  core::loadAppConfig(scratch.folder());
  EXPECT_EQ(core::appConfig().AnyBoard, 0);
  ::setenv("POSTKEEP_ANYBOARD", "2", 1);  // out of range: the file's value stays
  core::loadAppConfig(scratch.folder());
  EXPECT_EQ(core::appConfig().AnyBoard, 1);
  ::unsetenv("POSTKEEP_ANYBOARD");
  // The file is removed so the last load has neither source to read.
  std::filesystem::remove(scratch.folder() + "postkeep.ini");
  core::loadAppConfig(scratch.folder());
  EXPECT_EQ(core::appConfig().AnyBoard, 0);
  // The config is restored by hand because this test has no fixture to do it.
  core::appConfig() = saved;
}

}  // namespace
}  // namespace postkeep::fetch
