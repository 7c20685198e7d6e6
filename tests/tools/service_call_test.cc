#include "tools/service_call.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "service_support.h"
#include "tools/translate.h"

namespace postkeep::tools {
namespace {

using test::FakeReply;
using test::FakeService;
using Clock = std::chrono::steady_clock;

TEST(ServiceUrl, BareHostMeansHttpsOnItsRootAndAUrlStaysAsItIs) {
  struct Case {
    std::string setting, url;
  } cases[] = {
      {"ipinfo.io", "https://ipinfo.io/"},
      {"api.ipify.org", "https://api.ipify.org/"},
      {"http://127.0.0.1:8080/path", "http://127.0.0.1:8080/path"},
      {"https://translate.googleapis.com/", "https://translate.googleapis.com/"},
  };
  for (const auto& c : cases) EXPECT_EQ(serviceUrl(c.setting), c.url);
  EXPECT_EQ(translateUrl("translate.googleapis.com", "DE"),
            "https://translate.googleapis.com/translate_a/single?client=gtx&sl=auto&tl=DE&dt=t");
}

TEST(ServiceSlot, StartCancelsTheCallBeforeAndCancelEndsTheLast) {
  CallControl none;
  EXPECT_FALSE(none.cancelled());
  CallControl first, second;
  {
    ServiceSlot slot;
    first = slot.start();
    EXPECT_FALSE(first.cancelled());
    second = slot.start();
    EXPECT_TRUE(first.cancelled());
    EXPECT_FALSE(second.cancelled());
    slot.cancel();
    EXPECT_TRUE(second.cancelled());
    second = slot.start();
    EXPECT_FALSE(second.cancelled());
  }
  EXPECT_TRUE(second.cancelled()) << "a slot that goes away cancels its call";
}

class ServiceCallTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    test::ServiceTest::SetUp();
    core::appConfig().TranslateBase = service_.url("/");
    service_.setHandler([](const test::ReceivedRequest& request) {
      if (request.body == "q=stall") return test::stalledReply();
      return FakeReply{200, "[[[\"" + request.body.substr(2) + "!\"]]]"};
    });
  }
  FakeService service_;
};

// The window keeps being served while the service does not answer, until the
// request time-out gives the error box.
TEST_F(ServiceCallTest, StalledServiceKeepsThePumpGoingUntilTheTimeOut) {
  core::appConfig().RequestTimeout = 1;
  std::vector<Clock::time_point> pumps;
  ui_.onPump = [&] { pumps.push_back(Clock::now()); };
  Clock::time_point start = Clock::now();
  TranslateResult r = TRANSLATEBYGOOGLE("stall");
  Clock::time_point end = Clock::now();

  EXPECT_EQ(r.end, CallEnd::Failed);
  EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
  ASSERT_GE(pumps.size(), 5u);
  // The longest stretch without a pump (generous against a busy machine;
  // the binding waits at most 50 ms between pumps).
  Clock::duration longest = pumps.front() - start;
  for (size_t i = 1; i < pumps.size(); ++i) longest = std::max(longest, pumps[i] - pumps[i - 1]);
  longest = std::max(longest, end - pumps.back());
  EXPECT_LT(longest, std::chrono::milliseconds(500));
}

// The window closes while the call waits: the call ends at once, without box.
TEST_F(ServiceCallTest, CancelEndsAStalledCallPromptly) {
  core::appConfig().RequestTimeout = 60;
  ServiceSlot slot;
  ui_.onPump = [&] {
    if (ui_.pumps == 3) slot.cancel();
  };
  Clock::time_point start = Clock::now();
  TranslateResult r = TRANSLATEBYGOOGLE("stall", "DE", slot.start());
  EXPECT_EQ(r.end, CallEnd::Cancelled);
  EXPECT_EQ(r.box.text, "");
  EXPECT_EQ(ui_.pumps, 3);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

// The user moves on while a translation waits: the newer call runs inside
// the older one's pump and is shown; the older one then ends cancelled.
TEST_F(ServiceCallTest, NewerCallSupersedesTheOneWaiting) {
  core::appConfig().RequestTimeout = 60;
  ServiceSlot slot;
  std::vector<std::string> shown;
  auto translate = [&](const std::string& text) {
    TranslateResult r = TRANSLATEBYGOOGLE(text, "DE", slot.start());
    shown.push_back(r.end == CallEnd::Cancelled ? text + " cancelled" : r.text);
  };
  ui_.onPump = [&] {
    if (ui_.pumps == 2) translate("next");
  };
  translate("stall");
  EXPECT_EQ(shown, (std::vector<std::string>{"next!", "stall cancelled"}));
}

}  // namespace
}  // namespace postkeep::tools
