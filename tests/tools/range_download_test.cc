#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include "download_fixture.h"
#include "fetch/range_download.h"
#include "fetch/text_functions.h"

namespace postkeep::tools {
namespace {

using RangeDownloadTest = DownloadTest;

// Status texts of a run without those that carry the time of day.
std::vector<std::string> statusTexts(const fetch::testing::RecordingUi& ui) {
  std::vector<std::string> out;
  for (const auto& s : ui.shown) {
    if (s.kind == "status" && !(s.text.size() > 2 && std::isdigit(static_cast<unsigned char>(s.text[0]))))
      out.push_back(s.text + " [" + s.title + "]");
  }
  return out;
}

TEST_F(RangeDownloadTest, EveryPageOfEveryTopicIsStoredOnce) {
  core::appConfig().Jobs = 1;
  fetch::runRangeDownload(1, 25, 0);
  EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 25)));
  // One request per page of each topic.
  for (int topic = 1; topic <= 25; ++topic) {
    int pages = std::max(1, (samplePostCount(SampleBoard{}, topic) + 9) / 10);
    EXPECT_EQ(forum_.requestsFor(topic), static_cast<size_t>(pages)) << topic;
    for (int p = 1; p < pages; ++p) EXPECT_EQ(forum_.requestsFor(topic, p * 10), 1u);
  }
  // Each topic's posts are numbered 1, 2, 3, ... in page order.
  std::map<int64_t, int> last;
  for (uint32_t r = 1; r <= table().recCount(); ++r) {
    table().goTo(r);
    int64_t topic = static_cast<int64_t>(table().getNumber("TOPICNO"));
    int no = static_cast<int>(table().getNumber("NOOFMSG"));
    EXPECT_EQ(no, last[topic] + 1) << "record " << r;
    last[topic] = no;
  }
  EXPECT_TRUE(view_.shownErrors.empty());
  // A second run over the same range stores nothing more.
  fetch::runRangeDownload(1, 25, 0);
  EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 25)));
}

// One request at a time (no page source), one job (one request always in
// flight) and four jobs give the same table, status texts and error list.
TEST_F(RangeDownloadTest, JobsGiveTheSameTableTextsAndErrorsAsOneRequestAtATime) {
  forum_.setLatency(5);
  forum_.setTopicFault(7, SampleFault::CutConnection);
  forum_.setTopicFault(28, SampleFault::ServerError, 10);
  forum_.setTopicFault(15, SampleFault::NotPhpbb);
  struct Run {
    std::vector<std::string> rows, texts;
    std::vector<fetch::ErrorEntry> errors;
  } runs[3];
  int jobs[3] = {0, 1, 4};  // 0: no page source
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(jobs[i]);
    openHome("jobs" + std::to_string(jobs[i]));
    if (jobs[i] == 0) fetch::setPageSourceFactory(nullptr);
    ui_.shown.clear();
    core::appConfig().Jobs = std::max(jobs[i], 1);
    forum_.clearLog();
    fetch::runRangeDownload(1, 40, 0);
    runs[i] = {dump(), statusTexts(ui_), view_.shownErrors};
    if (jobs[i] > 1) {
      EXPECT_GT(forum_.maxConcurrent(), 1);
      EXPECT_LE(forum_.maxConcurrent(), jobs[i]);
    }
    installCurlHttp();
  }
  // Topic 28's second page is refused: it keeps the ten posts of its first.
  ASSERT_GT(samplePostCount({}, 28), 10);
  EXPECT_EQ(runs[0].rows.size(), static_cast<size_t>(postsIn(1, 40) - samplePostCount({}, 7) -
                                                     (samplePostCount({}, 28) - 10) - samplePostCount({}, 15)));
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(runs[i].rows, runs[0].rows);
    EXPECT_EQ(runs[i].texts, runs[0].texts);
    EXPECT_EQ(runs[i].errors, runs[0].errors);
  }
  ASSERT_EQ(runs[0].errors.size(), 1u);
  EXPECT_EQ(runs[0].errors[0].text, "Error Thread No. : 7");
}

TEST_F(RangeDownloadTest, StopRequestEndsTheRunBetweenTopics) {
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    openHome("stop" + std::to_string(jobs));
    core::appConfig().Jobs = jobs;
    view_.stopAfter = 3;
    fetch::runRangeDownload(1, 20, 0);
    view_.stopAfter = -1;
    EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 3)));
    std::set<int64_t> topics;
    for (uint32_t r = 1; r <= table().recCount(); ++r) {
      table().goTo(r);
      topics.insert(static_cast<int64_t>(table().getNumber("TOPICNO")));
    }
    EXPECT_EQ(topics, (std::set<int64_t>{1, 2, 3}));
  }
}

// Window events run while a reply is awaited, with one request at a time
// and with several; a stop asked for meanwhile gives a request that does not
// come up after the grace time, listed for a later re-read and without a box.
TEST_F(RangeDownloadTest, StopGivesUpAStalledRequestAfterTheGrace) {
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    openHome("stall" + std::to_string(jobs));
    core::appConfig().Jobs = jobs;
    core::appConfig().RequestTimeout = 30;
    forum_.clearFaults();
    forum_.setTopicFault(3, SampleFault::StallBody);
    std::optional<std::chrono::steady_clock::time_point> waiting;
    std::chrono::steady_clock::time_point stopped;
    int pumpsAfterStop = 0;
    ui_.onPump = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (fetch::fetchFlags().stopRequest) {
        ++pumpsAfterStop;
      } else if (!waiting && table().recCount() >= static_cast<uint32_t>(postsIn(1, 2))) {
        waiting = now;  // topics 1 and 2 are in; topic 3 stalls
      } else if (waiting && now - *waiting > std::chrono::milliseconds(300)) {
        stopped = now;
        fetch::fetchFlags().stopRequest = true;
      }
    };
    fetch::runRangeDownload(1, 20, 0);
    ui_.onPump = nullptr;
    const auto took = std::chrono::steady_clock::now() - stopped;
    EXPECT_GE(took, fetch::kStopGrace);
    EXPECT_LT(took, fetch::kStopGrace + std::chrono::milliseconds(1500));
    // The wait let events run at least every 50 ms.
    EXPECT_GE(pumpsAfterStop, 15);
    EXPECT_TRUE(ui_.boxes().empty());
    ASSERT_EQ(view_.shownErrors.size(), 1u);
    EXPECT_EQ(view_.shownErrors[0].text, "Error Thread No. : 3 : stopped before the reply came");
    EXPECT_EQ(view_.shownErrors[0].topicNo, 3);
    EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 2)));
  }
}

// Every way a fetch can fail: the topic yields no posts, the run goes on with
// the next topic, and the failure is reported (error list for transport
// failures, skipped page for a status), never counted as a page stored.
TEST_F(RangeDownloadTest, FaultsOfOneTopicAreSurvivedAndReported) {
  struct Case {
    SampleFault fault;
    bool listed;   // in the error list
    int status;    // skipped with this status (0: none)
    int timeout;   // seconds for a whole request: short where the server hangs
  } cases[] = {
      {SampleFault::NotFound, false, 404, 30},   {SampleFault::ServerError, false, 500, 30},
      {SampleFault::CutConnection, true, 0, 30}, {SampleFault::StallBody, true, 0, 1},
      {SampleFault::NeverAnswer, true, 0, 1},    {SampleFault::RedirectLoop, true, 0, 30},
      {SampleFault::Huge, false, 0, 60},         {SampleFault::NotPhpbb, false, 0, 30},
  };
  for (const auto& c : cases) {
    for (int jobs : {1, 3}) {
      SCOPED_TRACE(std::string(sampleFaultName(c.fault)) + " jobs " + std::to_string(jobs));
      openHome(std::string(sampleFaultName(c.fault)) + std::to_string(jobs));
      forum_.clearFaults();
      forum_.setTopicFault(3, c.fault);
      core::appConfig().Jobs = jobs;
      core::appConfig().RequestTimeout = c.timeout;
      fetch::runRangeDownload(1, 5, 0);
      EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 5) - samplePostCount({}, 3)));
      EXPECT_FALSE(fetch::fetchFlags().stopRequest);
      if (c.listed) {
        ASSERT_EQ(view_.shownErrors.size(), 1u);
        EXPECT_EQ(view_.shownErrors[0].text, "Error Thread No. : 3");
      } else {
        EXPECT_TRUE(view_.shownErrors.empty());
      }
      if (c.status) {
        ASSERT_EQ(fetch::skippedPages().size(), 1u);
        EXPECT_EQ(fetch::skippedPages()[0].status, c.status);
      } else {
        EXPECT_TRUE(fetch::skippedPages().empty());
      }
    }
  }
}

TEST_F(RangeDownloadTest, UnreachableForumListsEveryTopic) {
  uint16_t port = forum_.port();
  struct Case {
    std::string url;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(port) + "/viewtopic.php"},
      {"http://nonexistent.invalid/viewtopic.php"},
  };
  forum_.stop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    openHome(std::to_string(&c - cases));
    core::settings().CWORKURL = c.url;
    core::appConfig().Jobs = 2;
    fetch::runRangeDownload(10, 13, 0);
    EXPECT_EQ(table().recCount(), 0u);
    ASSERT_EQ(view_.shownErrors.size(), 4u);
    EXPECT_EQ(view_.shownErrors[3].text, "Error Thread No. : 13");
    // Each failure showed its self-closing box.
    EXPECT_EQ(std::count_if(ui_.shown.begin(), ui_.shown.end(),
                            [](const auto& s) { return s.kind == "timed" && s.title == "readyState NIL"; }),
              static_cast<long>(4 * (&c - cases + 1)));
  }
}

TEST_F(RangeDownloadTest, ClosingStatusCountsTheRangeAndThePageFileIsGone) {
  fetch::runRangeDownload(1, 3, 0);
  auto closing = std::find_if(ui_.shown.rbegin(), ui_.shown.rend(), [](const auto& s) {
    return s.kind == "status" && fetch::contains(s.text, " read ");
  });
  ASSERT_NE(closing, ui_.shown.rend());
  EXPECT_TRUE(fetch::contains(closing->text, " read 2 Topic : 00:00:0")) << closing->text;
  EXPECT_EQ(closing->title, "ICONONE");
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
    EXPECT_NE(entry.path().extension(), ".HTML") << entry.path();
  EXPECT_EQ(table().order(), "MSGDATE");
}

TEST_F(RangeDownloadTest, ProgressEveryStepAndTimeLeftEveryTenTopics) {
  view_.infos.clear();
  fetch::runRangeDownload(1, 25, 0);
  EXPECT_EQ(view_.steps, 25);  // a range under 100 topics: every topic is a step
  ASSERT_EQ(view_.infos.size(), 2u);
  for (const auto& info : view_.infos) EXPECT_TRUE(info.starts_with("Time left : ")) << info;
}

TEST_F(RangeDownloadTest, RangeCheckRefusesLessThanAHundred) {
  EXPECT_FALSE(fetch::DODOWNLOADNOW(1, 100, 0));
  ASSERT_FALSE(ui_.boxes().empty());
  EXPECT_EQ(ui_.boxes().back().text, "End must be >= Start + 100");
  EXPECT_EQ(forum_.requestCount(), 0u);
}

}  // namespace
}  // namespace postkeep::tools
