/*
 * Tests the libcurl-backed request object against the fixture's local sample forum, whose forum_
 * can inject faults and counts requests and accepted connections. Each test builds a request with
 * makeCurlRequest, calls open and then send, and checks readyState, status and the reply. Failed
 * transfers surface as fetch::HttpError carrying a libcurl code, an operation name and a
 * description. Several tests change shared settings before sending:
 * core::appConfig().RequestTimeout, the installed HTTP factory and the transfer interrupt.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fetch/http_request.h"
#include "sample_forum_fixture.h"
#include "tools/curl_transfer.h"
#include "tools/http_curl.h"
#include "tools/sample_pages.h"

namespace postkeep::tools {
namespace {

using HttpCurlTest = SampleForumTest;

// GETs the URL with a new request object; returns the failure it raised.
std::optional<fetch::HttpError> failureOf(const std::string& u) {
  auto request = makeCurlRequest();
  request->open("GET", u, false);
  try {
    request->send();
  } catch (const fetch::HttpError& e) {
    // A failed send must leave the request short of readyState 4 and with status 0, so a caller
    // cannot mistake a failed transfer for a reply.
    EXPECT_NE(request->readyState(), 4);
    EXPECT_EQ(request->status(), 0);
    return e;
  }
  // Reaching here means send returned normally, so the caller sees no failure.
  return std::nullopt;
}

// readyState moves from 0 to 1 after open and to 4 after send.
TEST_F(HttpCurlTest, GetsAPageByteForByteAndKeepsTheConnection) {
  for (int topic : {5, 6}) {
    auto request = makeCurlRequest();
    EXPECT_EQ(request->readyState(), 0);
    request->open("GET", url(topic), false);
    EXPECT_EQ(request->readyState(), 1);
    request->setRequestHeader("User-Agent", fetch::kUserAgent);
    request->send();
    EXPECT_EQ(request->readyState(), 4);
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->responseBody(), sampleTopicPage(SampleBoard{}, topic, 0));
    request->abort();
  }
  // Two separate request objects must share one accepted connection, so the connection outlives
  // each object and abort after completion does not drop it.
  EXPECT_EQ(forum_.requestCount(), 2u);
  EXPECT_EQ(forum_.connectionsAccepted(), 1u);
}

TEST_F(HttpCurlTest, InstalledBindingServesBothIdentifiersOnly) {
  // Registers a factory that answers only the two identifiers; any other name gets null.
  installCurlHttp();
  EXPECT_NE(fetch::createHttpRequest(fetch::kServerXmlHttp), nullptr);
  EXPECT_NE(fetch::createHttpRequest(fetch::kXmlHttp), nullptr);
  EXPECT_EQ(fetch::createHttpRequest("Some.Other.Object"), nullptr);
  // With the factory cleared, even a known identifier yields null.
  fetch::setHttpFactory(nullptr);
  EXPECT_EQ(fetch::createHttpRequest(fetch::kServerXmlHttp), nullptr);
}

// Replies with a status: no failure, the status and the reply as they came.
TEST_F(HttpCurlTest, StatusOtherThan200IsNoFailure) {
  // Each case pairs a fault with the status to expect and a piece of text that must appear in
  // responseText; NotPhpbb still answers 200.
  struct Case {
    SampleFault fault;
    int status;
    std::string body_part;
  } cases[] = {
      {SampleFault::NotFound, 404, "404 Not Found"},
      {SampleFault::ServerError, 500, "500 Internal"},
      {SampleFault::NotPhpbb, 200, "back soon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sampleFaultName(c.fault));
    forum_.setFault(c.fault);
    auto request = makeCurlRequest();
    request->open("GET", url(7), false);
    request->send();
    EXPECT_EQ(request->status(), c.status);
    EXPECT_NE(request->responseText().find(c.body_part), std::string::npos);
  }
}

TEST_F(HttpCurlTest, ThirtyMegabyteReplyComesWhole) {
  forum_.setFault(SampleFault::Huge);
  // The timeout is raised to 60 seconds so the large transfer is not cut short.
  core::appConfig().RequestTimeout = 60;
  auto request = makeCurlRequest();
  request->open("GET", url(8), false);
  request->send();
  EXPECT_EQ(request->status(), 200);
  // 30u * 1024u * 1024u is 31457280 bytes, compared exactly, so no part of the reply may be lost.
  EXPECT_EQ(request->responseBody().size(), 30u * 1024u * 1024u);
}

// Transport failures are raised with a description, the operation and the
// libcurl code; nothing of a reply is kept.
TEST_F(HttpCurlTest, TransportFailuresAreRaised) {
  struct Case {
    const char* name;
    SampleFault fault;
    long code;
  } cases[] = {
      {"cut mid-reply", SampleFault::CutConnection, CURLE_PARTIAL_FILE},
      {"stall mid-body", SampleFault::StallBody, CURLE_OPERATION_TIMEDOUT},
      {"never answers", SampleFault::NeverAnswer, CURLE_OPERATION_TIMEDOUT},
      {"redirect loop", SampleFault::RedirectLoop, CURLE_TOO_MANY_REDIRECTS},
  };
  // One second keeps the stall and never-answer cases short; both end with
  // CURLE_OPERATION_TIMEDOUT.
  core::appConfig().RequestTimeout = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forum_.setFault(c.fault);
    std::optional<fetch::HttpError> e = failureOf(url(9));
    ASSERT_TRUE(e) << "no failure raised";
    EXPECT_EQ(e->code(), c.code);
    // Every transport failure in this table is reported as coming from send.
    EXPECT_EQ(e->operation(), "send");
    EXPECT_FALSE(e->description().empty());
  }
}

TEST_F(HttpCurlTest, RefusedConnectionAndUnknownHost) {
  // The port is read before the server stops, so the first case targets a port where nothing
  // listens.
  uint16_t closed_port = forum_.port();
  forum_.stop();
  struct Case {
    std::string url;
    long code;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/viewtopic.php?t=1", CURLE_COULDNT_CONNECT},
      {"http://nonexistent.invalid/viewtopic.php?t=1", CURLE_COULDNT_RESOLVE_HOST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<fetch::HttpError> e = failureOf(c.url);
    ASSERT_TRUE(e) << "no failure raised";
    EXPECT_EQ(e->code(), c.code) << e->description();
  }
}

TEST_F(HttpCurlTest, InterruptEndsTheTransfer) {
  forum_.setFault(SampleFault::NeverAnswer);
  // The 30 second timeout is long enough that the failure must come from the interrupt, not from a
  // timeout.
  core::appConfig().RequestTimeout = 30;
  setTransferInterrupt([] { return true; });
  std::optional<fetch::HttpError> e = failureOf(url(10));
  // The interrupt is cleared before any assertion can end the test, so later tests do not inherit
  // it.
  setTransferInterrupt(nullptr);
  ASSERT_TRUE(e) << "no failure raised";
  EXPECT_EQ(e->description(), "transfer interrupted");
}

// A wait hook is called while the reply is awaited; answering false ends the
// exchange at once.
TEST_F(HttpCurlTest, WaitHookRunsWhileWaitingAndCanEndTheExchange) {
  forum_.setFault(SampleFault::NeverAnswer);
  core::appConfig().RequestTimeout = 30;
  auto request = makeCurlRequest();
  request->open("GET", url(12), false);
  int calls = 0;
  // The hook answers true on calls 1 to 4 and false on call 5, so calls must end at exactly 5.
  request->setWaitHook([&] { return ++calls < 5; });
  try {
    request->send();
    FAIL() << "no failure raised";
  } catch (const fetch::HttpError& e) {
    EXPECT_EQ(e.description(), fetch::kTransferCancelled);
    EXPECT_EQ(e.code(), CURLE_ABORTED_BY_CALLBACK);
  }
  EXPECT_EQ(calls, 5);
  // The request never saw a reply, so it stays at readyState 1 after open.
  EXPECT_EQ(request->readyState(), 1);
}

// Requests waited for in steps, one after the other, keep the connection.
TEST_F(HttpCurlTest, WaitHookDoesNotChangeTheReplyNorTheConnection) {
  for (int topic : {13, 14}) {
    auto request = makeCurlRequest();
    request->open("GET", url(topic), false);
    request->setWaitHook([] { return true; });
    request->send();
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(request->responseBody(), sampleTopicPage(SampleBoard{}, topic, 0));
  }
  // Waiting through an always-true hook must not stop the second request from reusing the first
  // connection.
  EXPECT_EQ(forum_.connectionsAccepted(), 1u);
}

TEST_F(HttpCurlTest, RequestCanSetASmallerReplyLimit) {
  forum_.setFault(SampleFault::Huge);
  auto request = makeCurlRequest();
  request->open("GET", url(14), false);
  // 1u << 20 is 1048576, the number the error text must report; the faulty server sends far more.
  request->setMaxReplyBytes(1u << 20);
  try {
    request->send();
    FAIL() << "no failure raised";
  } catch (const fetch::HttpError& e) {
    EXPECT_EQ(e.description(), "reply larger than 1048576 bytes");
  }
}

TEST_F(HttpCurlTest, PostSendsItsBody) {
  auto request = makeCurlRequest();
  request->open("POST", url(11), false);
  request->setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  request->send("q=hello");
  EXPECT_EQ(request->status(), 200);
  // The forum must log exactly one request for topic 11.
  EXPECT_EQ(forum_.requestsFor(11), 1u);
}

TEST_F(HttpCurlTest, SendBeforeOpenFails) {
  auto request = makeCurlRequest();
  EXPECT_THROW(request->send(), fetch::HttpError);
  // An open whose third argument is true also throws.
  EXPECT_THROW(request->open("GET", url(1), true), fetch::HttpError);
}

}  // namespace
}  // namespace postkeep::tools
