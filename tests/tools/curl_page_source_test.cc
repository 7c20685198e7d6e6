#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fetch/page_source.h"
#include "sample_forum_fixture.h"
#include "tools/curl_page_source.h"
#include "tools/sample_pages.h"

namespace postkeep::tools {
namespace {

class CurlPageSourceTest : public SampleForumTest {
 protected:
  // GETs the URL through a request object of the source.
  static std::string get(fetch::PageSource& source, const std::string& u, int* status = nullptr) {
    auto request = source.request();
    request->open("GET", u, false);
    request->setRequestHeader("User-Agent", fetch::kUserAgent);
    request->send();
    if (status) *status = request->status();
    return request->responseBody();
  }
};

TEST_F(CurlPageSourceTest, PrefetchedRepliesAreHandedOverInTheCallersOrder) {
  forum_.setLatency(30);
  auto source = makeCurlPageSource(4);
  for (int topic = 1; topic <= 8; ++topic) source->prefetch(url(topic));
  for (int topic = 8; topic >= 1; --topic) {
    int status = 0;
    EXPECT_EQ(get(*source, url(topic), &status), sampleTopicPage(SampleBoard{}, topic, 0)) << topic;
    EXPECT_EQ(status, 200);
  }
  // Each page was asked for once, over at most four connections, and never
  // more than four at a time.
  EXPECT_EQ(forum_.requestCount(), 8u);
  EXPECT_LE(forum_.connectionsAccepted(), 4u);
  EXPECT_LE(forum_.maxConcurrent(), 4);
  EXPECT_GE(forum_.maxConcurrent(), 2);
}

TEST_F(CurlPageSourceTest, OneJobKeepsOneRequestInFlight) {
  forum_.setLatency(20);
  auto source = makeCurlPageSource(1);
  for (int topic = 1; topic <= 4; ++topic) source->prefetch(url(topic));
  for (int topic = 1; topic <= 4; ++topic) get(*source, url(topic));
  EXPECT_EQ(forum_.maxConcurrent(), 1);
  EXPECT_EQ(forum_.connectionsAccepted(), 1u);
}

TEST_F(CurlPageSourceTest, AFailedPrefetchFailsOnlyItsOwnSend) {
  forum_.setTopicFault(2, SampleFault::CutConnection);
  forum_.setTopicFault(3, SampleFault::NotFound);
  auto source = makeCurlPageSource(3);
  for (int topic = 1; topic <= 4; ++topic) source->prefetch(url(topic));
  EXPECT_EQ(get(*source, url(1)), sampleTopicPage(SampleBoard{}, 1, 0));
  try {
    get(*source, url(2));
    ADD_FAILURE() << "no failure raised";
  } catch (const fetch::HttpError& e) {
    EXPECT_EQ(e.code(), CURLE_PARTIAL_FILE);
  }
  int status = 0;
  get(*source, url(3), &status);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(get(*source, url(4)), sampleTopicPage(SampleBoard{}, 4, 0));
}

TEST_F(CurlPageSourceTest, UrlNotPrefetchedIsFetchedAtOnceAndDuplicatesAreAskedOnce) {
  auto source = makeCurlPageSource(2);
  source->prefetch(url(5));
  source->prefetch(url(5));
  EXPECT_EQ(get(*source, url(6, 10)), sampleTopicPage(SampleBoard{}, 6, 10));
  EXPECT_EQ(get(*source, url(5)), sampleTopicPage(SampleBoard{}, 5, 0));
  EXPECT_EQ(forum_.requestsFor(5), 1u);
  EXPECT_EQ(forum_.requestsFor(6, 10), 1u);
}

TEST_F(CurlPageSourceTest, DroppedRequestsAreNotHandedOver) {
  forum_.setTopicFault(1, SampleFault::NeverAnswer);
  core::appConfig().RequestTimeout = 30;
  auto source = makeCurlPageSource(2);
  source->prefetch(url(1));
  source->prefetch(url(2));
  source->prefetch(url(3));
  EXPECT_EQ(get(*source, url(2)), sampleTopicPage(SampleBoard{}, 2, 0));
  source->dropAll();
  // After the drop the source works on: topic 3 is asked for anew.
  EXPECT_EQ(get(*source, url(3)), sampleTopicPage(SampleBoard{}, 3, 0));
  EXPECT_EQ(forum_.requestsFor(1), 1u);
}

TEST_F(CurlPageSourceTest, QueuedRequestsStartInPriorityOrder) {
  auto source = makeCurlPageSource(1);
  source->prefetch(url(1), 5);  // starts at once: the slot is free
  source->prefetch(url(2), 30);
  source->prefetch(url(3), 10);
  source->prefetch(url(4), 20);
  source->prefetch(url(5), 10);
  for (int topic : {1, 3, 5, 4, 2}) get(*source, url(topic));
  std::vector<std::string> expected;
  for (int topic : {1, 3, 5, 4, 2}) expected.push_back("/viewtopic.php?f=2&t=" + std::to_string(topic));
  EXPECT_EQ(forum_.requests(), expected);
  // Taking a queued URL moves it ahead of the queue.
  source->prefetch(url(6), 1);
  source->prefetch(url(7), 2);
  source->prefetch(url(8), 3);
  get(*source, url(8));
  // (Topic 7 goes out as soon as topic 8 is through.)
  std::vector<std::string> asked = forum_.requests();
  ASSERT_GE(asked.size(), 7u);
  EXPECT_EQ(asked[5], "/viewtopic.php?f=2&t=6");
  EXPECT_EQ(asked[6], "/viewtopic.php?f=2&t=8");
}

TEST_F(CurlPageSourceTest, ArrivalHookSeesPrefetchedRepliesAndMayAskForMore) {
  auto source = makeCurlPageSource(2);
  std::vector<std::string> seen;
  source->setArrivalHook([&](const std::string& u, const std::string& body) {
    seen.push_back(u);
    EXPECT_EQ(body, sampleTopicPage(SampleBoard{}, u == url(1) ? 1 : 3, 0));
    if (u == url(1)) source->prefetch(url(3));
  });
  source->prefetch(url(1));
  EXPECT_EQ(get(*source, url(1)), sampleTopicPage(SampleBoard{}, 1, 0));
  // The hook asked for topic 3 when topic 1 came in; taking it asks no more.
  EXPECT_EQ(get(*source, url(3)), sampleTopicPage(SampleBoard{}, 3, 0));
  EXPECT_EQ(forum_.requestsFor(3), 1u);
  // A page taken without prefetching is not shown to the hook.
  get(*source, url(4));
  EXPECT_EQ(seen, (std::vector<std::string>{url(1), url(3)}));
}

TEST_F(CurlPageSourceTest, DroppedUrlIsAskedForAnewWhenTaken) {
  auto source = makeCurlPageSource(2);
  source->prefetch(url(1));
  source->prefetch(url(2));
  EXPECT_EQ(get(*source, url(2)), sampleTopicPage(SampleBoard{}, 2, 0));
  source->drop(url(1));
  source->drop(url(7));  // never asked for: nothing happens
  EXPECT_EQ(get(*source, url(1)), sampleTopicPage(SampleBoard{}, 1, 0));
  EXPECT_LE(forum_.requestsFor(1), 2u);
  EXPECT_GE(forum_.requestsFor(1), 1u);
}

// A request object of the source calls its wait hook while the reply is
// awaited, with the other requests in flight; answering false gives only
// that request up.
TEST_F(CurlPageSourceTest, WaitHookRunsWhileRequestsAreInFlightAndCanGiveOneUp) {
  forum_.setLatency(150);
  forum_.setTopicFault(3, SampleFault::NeverAnswer);
  auto source = makeCurlPageSource(4);
  for (int topic = 1; topic <= 4; ++topic) source->prefetch(url(topic));
  int calls = 0;
  auto request = source->request();
  request->open("GET", url(1), false);
  request->setWaitHook([&calls] { return ++calls > 0; });
  request->send();
  EXPECT_EQ(request->responseBody(), sampleTopicPage(SampleBoard{}, 1, 0));
  // 150 ms of waiting, the hook at least every 50 ms.
  EXPECT_GE(calls, 3);

  auto stalled = source->request();
  stalled->open("GET", url(3), false);
  calls = 0;
  stalled->setWaitHook([&calls] { return ++calls < 4; });
  try {
    stalled->send();
    FAIL() << "no failure raised";
  } catch (const fetch::HttpError& e) {
    EXPECT_EQ(e.description(), fetch::kTransferCancelled);
  }
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(get(*source, url(2)), sampleTopicPage(SampleBoard{}, 2, 0));
  EXPECT_EQ(get(*source, url(4)), sampleTopicPage(SampleBoard{}, 4, 0));
  EXPECT_EQ(forum_.requestsFor(3), 1u);
}

TEST_F(CurlPageSourceTest, InstalledFactoryMakesCurlSources) {
  installCurlHttp();
  auto source = fetch::makePageSource(3);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->jobs(), 3);
  fetch::setPageSourceFactory(nullptr);
  EXPECT_EQ(fetch::makePageSource(3), nullptr);
  fetch::setHttpFactory(nullptr);
}

}  // namespace
}  // namespace postkeep::tools
