// Downloads from boards that behave like real ones: posts that share a time,
// topics fetched again, topic numbers past a million, pages that announce
// more posts than there are.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "download_fixture.h"
#include "fetch/body_cleaning.h"
#include "fetch/range_download.h"
#include "fetch/text_functions.h"

namespace postkeep::tools {
namespace {

class TopicDownloadTest : public DownloadTest {
 protected:
  // NOOFMSG of every record, per topic in record order: each topic's posts
  // must read 1, 2, 3, ...
  void expectRunningNumbers() {
    std::map<int64_t, int> last;
    for (uint32_t r = 1; r <= table().recCount(); ++r) {
      table().goTo(r);
      const auto topic = static_cast<int64_t>(table().getNumber("TOPICNO"));
      EXPECT_EQ(table().getNumber("NOOFMSG"), ++last[topic]) << "record " << r << " of topic " << topic;
    }
  }
};

// Posts of one topic that share the DUPECHECK key (topic, date, time) are
// each stored once: two authors in one second, ten replies within one minute
// on a board that prints minutes, posts without a readable date. A second run
// stores nothing more.
TEST_F(TopicDownloadTest, PostsSharingATimeAreEachStoredOnce) {
  struct Case {
    const char* name;
    SampleDates dates;
    int burst;
  } cases[] = {
      {"seconds", SampleDates::Seconds, 2},
      {"minutes", SampleDates::Minutes, 10},
      {"undated", SampleDates::None, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openHome(c.name);
    SampleBoard board;
    board.dates = c.dates;
    board.burst = c.burst;
    forum_.setBoard(board);
    // Dates to the minute are printed the phpBB 3.0 way, read in dialect A.
    core::appConfig().DialectA = c.dates == SampleDates::Minutes ? "127.0.0.1" : "fivetechsupport";
    fetch::runRangeDownload(1, 12, 0);
    ASSERT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 12, board)));
    expectRunningNumbers();
    fetch::runRangeDownload(1, 12, 0);
    EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 12, board))) << "stored twice";
  }
}

// A topic stored in part (its second page was cut off) and completed by the
// next run numbers its posts as a clean mirror does: the same records, field
// for field (the completed topic's later posts come last in the file).
TEST_F(TopicDownloadTest, ATopicCompletedLaterIsNumberedAsACleanMirror) {
  int topic = 1;
  while (samplePostCount({}, topic) <= 20) ++topic;
  openHome("clean");
  fetch::runRangeDownload(topic - 1, topic + 1, 0);
  std::vector<std::string> clean = dump();

  openHome("resumed");
  forum_.setTopicFault(topic, SampleFault::CutConnection, 10);
  fetch::runRangeDownload(topic - 1, topic + 1, 0);
  ASSERT_LT(table().recCount(), clean.size());
  forum_.clearFaults();
  fetch::runRangeDownload(topic - 1, topic + 1, 0);
  std::vector<std::string> resumed = dump();
  std::sort(clean.begin(), clean.end());
  std::sort(resumed.begin(), resumed.end());
  ASSERT_EQ(resumed.size(), clean.size());
  for (size_t r = 0; r < clean.size(); ++r) EXPECT_EQ(resumed[r], clean[r]);
}

// Topic numbers of a million and more are stored as they are, read back the
// same, and recognised as stored by the next run.
TEST_F(TopicDownloadTest, TopicNumbersPastAMillionReadBackTheSame) {
  fetch::runRangeDownload(999999, 1000002, 0);
  const int posts = postsIn(999999, 1000002);
  ASSERT_EQ(table().recCount(), static_cast<uint32_t>(posts));
  std::map<int64_t, int> perTopic;
  for (uint32_t r = 1; r <= table().recCount(); ++r) {
    table().goTo(r);
    ++perTopic[static_cast<int64_t>(table().getNumber("TOPICNO"))];
  }
  for (int64_t t = 999999; t <= 1000002; ++t) EXPECT_EQ(perTopic[t], samplePostCount({}, static_cast<int>(t))) << t;
  fetch::runRangeDownload(999999, 1000002, 0);
  EXPECT_EQ(table().recCount(), static_cast<uint32_t>(posts));
}

// Body cleaning numbers the posts of every topic 1, 2, 3 in date and time
// order, also topics above 99999, whose DUPECHECK keys all begin "*****".
TEST_F(TopicDownloadTest, BodyCleaningNumbersTopicsAboveTheKeyWidth) {
  fetch::runRangeDownload(150000, 150003, 0);
  ASSERT_GT(table().recCount(), 4u);
  for (uint32_t r = 1; r <= table().recCount(); ++r) {
    table().goTo(r);
    table().setNumber("NOOFMSG", 99);
    table().commit();
  }
  ASSERT_TRUE(fetch::DOCLEANBODY("FORUM.DBF", "FORUM.CDX"));
  std::map<int64_t, int> last;
  table().setOrder("MSGDATE");
  for (table().goTop(); !table().eof(); table().skip()) {
    const auto topic = static_cast<int64_t>(table().getNumber("TOPICNO"));
    EXPECT_EQ(table().getNumber("NOOFMSG"), ++last[topic]) << "record " << table().recNo();
  }
  for (int64_t t = 150000; t <= 150003; ++t) EXPECT_EQ(last[t], samplePostCount({}, static_cast<int>(t))) << t;
}

// A topic whose pages announce far more posts than there are: phpBB answers
// a start past the end with the last page again. The topic stops at the
// first page that brings nothing new; the error list says so.
TEST_F(TopicDownloadTest, APageThatBringsNothingNewEndsTheTopic) {
  fetch::setPageSourceFactory(nullptr);  // one request at a time: none asked for ahead
  SampleBoard board;
  board.announce = "999999999999";
  forum_.setBoard(board);
  fetch::runRangeDownload(1, 3, 0);
  EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 3)));
  ASSERT_EQ(view_.shownErrors.size(), 3u);
  for (int t = 1; t <= 3; ++t) {
    const int pages = (samplePostCount({}, t) + 9) / 10;
    EXPECT_EQ(forum_.requestsFor(t), static_cast<size_t>(pages + 1)) << t;
    EXPECT_TRUE(fetch::contains(view_.shownErrors[static_cast<size_t>(t - 1)].text,
                                "Error Thread No. : " + std::to_string(t) + " : "))
        << view_.shownErrors[static_cast<size_t>(t - 1)].text;
    EXPECT_EQ(view_.shownErrors[static_cast<size_t>(t - 1)].topicNo, t);
  }
}

// A topic never runs past the page cap; the error list names it.
TEST_F(TopicDownloadTest, ThePageCapEndsAnEndlessTopic) {
  int topic = 1;
  while (samplePostCount({}, topic) <= 20) ++topic;
  fetch::setPageSourceFactory(nullptr);
  core::appConfig().MaxTopicPages = 2;
  fetch::runRangeDownload(topic, topic, 0);
  EXPECT_EQ(forum_.requestsFor(topic), 2u);
  EXPECT_EQ(table().recCount(), 20u);
  ASSERT_EQ(view_.shownErrors.size(), 1u);
  EXPECT_TRUE(fetch::contains(view_.shownErrors[0].text, "Error Thread No. : " + std::to_string(topic) + " : "))
      << view_.shownErrors[0].text;
}

}  // namespace
}  // namespace postkeep::tools
