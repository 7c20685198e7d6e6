/*
 * Tests the IP information box and its parts: stripColourCodes, IPPRIVADA for the local address,
 * IPPUBLICA for the public address, and IP_INFO, which joins the information service's answer with
 * both addresses. The fixture points the IpInfoHost and PublicIpHost settings at two fake
 * services, so each test scripts their replies and inspects the requests they received. The box
 * text is the cleaned answer or a "No answer from" reason, followed by the local and public
 * address lines, each ending in "\r\n". A lookup cancelled while the information service is
 * awaited never reaches the public-address service.
 */
#include "tools/ip_info.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <optional>
#include <set>
#include <string>

#include "service_support.h"

namespace postkeep::tools {
namespace {

using test::FakeReply;
using test::FakeService;

TEST(IpInfoText, ColourCodesAndBracesAreRemoved) {
  struct Case {
    std::string answer, text;
  } cases[] = {
      {"\x1B[92m\"ip\"\x1B[39m: \x1B[94m\"203.0.113.7\"\x1B[39m", "\"ip\": \"203.0.113.7\""},
      {"{\n  \"city\": \"K\xC3\xB6ln\"\n}\n", "\n  \"city\": \"K\xC3\xB6ln\"\n\n"},
      {"[95m[96m[b]", "b]"},
      {"39m 92m 94m 95m 96m 93m", "     93m"},
      {"plain", "plain"},
  };
  // As the cases show, the codes 39m, 92m, 94m, 95m and 96m are removed whether or not an escape
  // or a bracket comes before them, 93m is kept, braces and an opening bracket are dropped, and
  // newlines stay.
  for (const auto& c : cases) EXPECT_EQ(stripColourCodes(c.answer), c.text) << c.answer;
}

// The local address must parse as IPv4 and be one of this machine's addresses, with loopback
// always accepted.
TEST(IpInfoLocal, LocalAddressIsOneOfThisComputersIpv4Addresses) {
  std::string local = IPPRIVADA();
  in_addr parsed{};
  ASSERT_EQ(inet_pton(AF_INET, local.c_str(), &parsed), 1) << local;
  std::set<std::string> own = {"127.0.0.1"};
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  bool outside_interface = false;
  for (ifaddrs* e = list; e; e = e->ifa_next) {
    if (!e->ifa_addr || e->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    // inet_ntop writes the dotted text into text and returns that buffer, which is inserted as a
    // string.
    own.insert(inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(e->ifa_addr)->sin_addr, text, sizeof text));
    // Records whether any interface is up and is not loopback.
    outside_interface |= (e->ifa_flags & IFF_UP) && !(e->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  EXPECT_TRUE(own.count(local)) << local;
  if (outside_interface) {
    // rfind with position 0 tests for a "127." prefix; it is refused only when a real interface
    // exists.
    EXPECT_NE(local.rfind("127.", 0), 0u) << "a loopback address beside a real interface";
  }
}

class IpInfoTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    test::ServiceTest::SetUp();
    core::appConfig().IpInfoHost = info_.url("/json");
    core::appConfig().PublicIpHost = public_.url("/");
  }
  FakeService info_;
  FakeService public_;
};

TEST_F(IpInfoTest, BoxShowsTheServiceAnswerAndBothAddresses) {
  info_.answer({200, "\x1B[92m{\n  \"ip\": \"203.0.113.7\",\n  \"city\": \"K\xC3\xB6ln\"\n}\x1B[39m\n", "text/plain"});
  public_.answer({200, "203.0.113.7", "text/plain"});

  std::optional<ServiceBox> box = IP_INFO();

  ASSERT_TRUE(box);
  // The colour codes and braces are stripped from the answer and the address lines follow; the
  // public address is the public service's trimmed answer.
  EXPECT_EQ(box->text, "\n  \"ip\": \"203.0.113.7\",\n  \"city\": \"K\xC3\xB6ln\"\n\n\r\nLocal  IP: " + IPPRIVADA() +
                           "\r\nPublic IP: 203.0.113.7\r\n");
  EXPECT_EQ(box->title, "About POSTKEEP");
  EXPECT_EQ(box->icon, core::MsgIcon::Info);
  auto asked = info_.requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].target, "/json");
  // The information request must send a User-Agent beginning with "curl/".
  EXPECT_EQ(asked[0].header("User-Agent").rfind("curl/", 0), 0u);
  EXPECT_EQ(public_.requests().size(), 1u);
}

// The public address is the answer trimmed of surrounding whitespace and cut to 16 characters,
// counted as characters rather than bytes. The status is not checked, so a 404 page still yields
// text. For example, the trimmed IPv6 answer keeps only its first 16 characters, and the 17
// two-byte characters keep 16, which is 32 bytes. An ill-formed byte becomes the three bytes
// shown. A blank, oversized or stalled answer gives "NIL".
TEST_F(IpInfoTest, PublicAddressIsTheTrimmedAnswerCutTo16Characters) {
  struct Case {
    const char* name;
    FakeReply reply;
    std::string address;
  } cases[] = {
      {"IPv4", {200, "203.0.113.7"}, "203.0.113.7"},
      {"IPv6 with line end", {200, "  2001:db8:85a3:0000:0000:8a2e:0370:7334\r\n"}, "2001:db8:85a3:00"},
      {"error page", {404, "<html><body>Not Found</body></html>"}, "<html><body>Not "},
      {"characters, not bytes", {200, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9"},
      {"ill-formed UTF-8", {200, "\xFF" "1.2.3.4"}, "\xEF\xBF\xBD" "1.2.3.4"},
      {"blank answer", {200, " \r\n"}, "NIL"},
      {"50 MB", test::fillerReply(50u << 20), "NIL"},
      {"stalled", test::stalledReply(), "NIL"},
  };
  // One second lets the stalled case fall back to "NIL" quickly.
  core::appConfig().RequestTimeout = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    public_.answer(c.reply);
    EXPECT_EQ(IPPUBLICA(), c.address);
  }
  public_.stop();
  // A service that is not running also gives "NIL".
  EXPECT_EQ(IPPUBLICA(), "NIL") << "service down";
}

// An information service without a usable answer: its part of the box says
// so; the addresses follow as always.
TEST_F(IpInfoTest, UnusableInformationAnswerIsNamedInTheBox) {
  // Each case supplies the reason text after "No answer from" and the URL: a non-200 status, a
  // reply that looks like a web page, a blank answer, or one over the 16384-byte limit.
  struct Case {
    const char* name;
    FakeReply reply;
    std::string why;
  } cases[] = {
      {"status", {500, "{\"error\":1}"}, "HTTP status 500"},
      {"web page", {200, "\n<!DOCTYPE html><html></html>", "text/html"}, "a web page instead of the service's text"},
      {"blank", {200, "\r\n"}, "empty answer"},
      {"too large", test::fillerReply(50u << 20, false), "reply larger than 16384 bytes"},
  };
  public_.answer({200, "203.0.113.7"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    info_.answer(c.reply);
    std::optional<ServiceBox> box = IP_INFO();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "No answer from " + info_.url("/json") + ": " + c.why + "\r\nLocal  IP: " + IPPRIVADA() +
                             "\r\nPublic IP: 203.0.113.7\r\n");
  }
  info_.stop();
  public_.stop();
  std::optional<ServiceBox> box = IP_INFO();
  ASSERT_TRUE(box);
  // With both services stopped, the reason begins with "Couldn't connect" and the public line
  // still appears, reading "NIL".
  EXPECT_EQ(box->text.rfind("No answer from " + info_.url("/json") + ": Couldn't connect", 0), 0u) << box->text;
  EXPECT_NE(box->text.find("\r\nPublic IP: NIL\r\n"), std::string::npos) << box->text;
}

TEST_F(IpInfoTest, CancelledLookupGivesNoBox) {
  info_.answer(test::stalledReply());
  // A long timeout means only the cancellation can end the stalled lookup.
  core::appConfig().RequestTimeout = 60;
  ServiceSlot slot;
  // The pump runs while the reply is awaited, so the slot is cancelled during that wait.
  ui_.onPump = [&] { slot.cancel(); };
  EXPECT_FALSE(IP_INFO(slot.start()));
  EXPECT_TRUE(public_.requests().empty());
}

}  // namespace
}  // namespace postkeep::tools
