/*
 * Tests HB_PING, which sends an ICMP echo to a host or name and returns a status code. It also
 * tests how ICMP error types and codes map to IP status numbers and the texts pingMessage gives
 * for those numbers. ISINTERNET pings appConfig().CheckHost and shows the message of the failure.
 * The loopback test is skipped where the process may open neither kind of ICMP socket.
 */
#include "core/ping.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "core/app_config.h"
#include "core_support.h"

namespace postkeep::core {
namespace {

// Tries an unprivileged datagram ICMP socket first and a raw one second, and closes the probe
// socket at once.
bool icmpSocketPermitted() {
  for (int type : {SOCK_DGRAM, SOCK_RAW}) {
    int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

TEST(Ping, LoopbackAnswers) {
  if (!icmpSocketPermitted()) {
    // Where neither socket may be opened, HB_PING must return kPingNoHandle, and this is checked
    // before the skip.
    EXPECT_EQ(HB_PING("127.0.0.1"), kPingNoHandle);
    GTEST_SKIP() << "neither datagram nor raw ICMP sockets are permitted here";
  }
  EXPECT_EQ(HB_PING("127.0.0.1"), kPingAnswered);
  EXPECT_EQ(HB_PING("localhost"), kPingAnswered);  // a name: resolved first
}

TEST(Ping, InvalidHostsGiveOne) {
  // Names that do not resolve, the broadcast address, malformed dotted addresses and the empty
  // string all give kPingBadHost.
  for (const char* host : {"no-such-host.invalid", "255.255.255.255", "1.2.3.4.5", "999.1.1.1", "", "1and1"})
    EXPECT_EQ(HB_PING(host), kPingBadHost) << host;
}

TEST(Ping, IcmpErrorsMapToIpStatusCodes) {
  struct Case {
    int type, code, status;
  };
  // Type 3 (destination unreachable) takes its status from the code, and code 13 maps like code 1.
  // Type 11 (time exceeded), 12 and 4 map to their own numbers. Type 5 gives 11050, the general
  // failure.
  const Case cases[] = {{3, 0, 11002}, {3, 1, 11003}, {3, 2, 11004}, {3, 3, 11005}, {3, 4, 11009},
                        {3, 13, 11003}, {11, 0, 11013}, {11, 1, 11014}, {12, 0, 11015}, {4, 0, 11016},
                        {5, 0, 11050}};
  for (const Case& c : cases) EXPECT_EQ(icmpErrorStatus(c.type, c.code), c.status) << c.type << "/" << c.code;
}

TEST(Ping, MessagesOfTheCheck) {
  EXPECT_EQ(pingMessage(11010), "The request timed out.\r\nInternet Connection Not Available");
  EXPECT_EQ(pingMessage(11016),
            "Datagrams are arriving too fast to be processed\r\n and datagrams may have been discarded.");
  EXPECT_EQ(pingMessage(11050), "A general failure\r\nThis error can be returned for some malformed ICMP packets.");
  EXPECT_EQ(pingMessage(11003), "The destination host was unreachable.");
  // Numbers without a text of their own fall back to the plain "not available" line.
  for (int code : {1, 2, 3, 11019, 11049, 99})
    EXPECT_EQ(pingMessage(code), "Internet Connection Not Available") << code;
}

TEST(Ping, CheckFailsWithItsMessageAndEmptyHostSkipsIt) {
  test::RecordingUi screen;
  // CheckHost is changed here and read by other code, so the whole config is saved and put back at
  // the end.
  AppConfig saved = appConfig();
  appConfig().CheckHost = "";
  // An empty CheckHost skips the ping and counts as online, with no message.
  EXPECT_TRUE(ISINTERNET());
  EXPECT_TRUE(screen.messages.empty());
  appConfig().CheckHost = "no-such-host.invalid";
  EXPECT_FALSE(ISINTERNET());
  ASSERT_EQ(screen.messages.size(), 1u);
  EXPECT_EQ(screen.messages[0], (test::Message{"Internet Connection Not Available", ""}));
  appConfig() = saved;
}

}  // namespace
}  // namespace postkeep::core
