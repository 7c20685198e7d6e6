/*
 * Tests which texts linkTarget allows to be opened and the URL it builds for them, and the
 * progress value CALCPOS gives for a current count and a total.
 */
#include "core/links.h"

#include <gtest/gtest.h>

#include "core/progress.h"

namespace postkeep::core {
namespace {

TEST(LinkTarget, OpensWebAndMailAddressesOnly) {
  struct Case {
    const char* text;
    LinkKind kind;
    const char* url;
  };
  const Case cases[] = {
      {"https://example.org/x?a=1&b=2", LinkKind::Web, "https://example.org/x?a=1&b=2"},
      {"HTTP://Example.org", LinkKind::Web, "HTTP://Example.org"},
      {"ftp://files.example.org/a.zip", LinkKind::Web, "ftp://files.example.org/a.zip"},
      {"www.example.org/page", LinkKind::Web, "http://www.example.org/page"},
      {"ann@example.org", LinkKind::Mail, "mailto:ann@example.org"},
      {"MailTo:ann@example.org?subject=hi", LinkKind::Mail, "MailTo:ann@example.org?subject=hi"},
      {"ann@example.org/x", LinkKind::Refused, ""},
      {"file:///etc/passwd", LinkKind::Refused, ""},
      {"javascript:alert(1)", LinkKind::Refused, ""},
      {"/usr/bin/xterm", LinkKind::Refused, ""},
      {"C:\\Windows\\notepad.exe", LinkKind::Refused, ""},
      {"https://example.org/a b", LinkKind::Refused, ""},
      {"https://example.org/\n", LinkKind::Refused, ""},
      {"", LinkKind::Refused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LinkTarget target = linkTarget(c.text);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.url, c.url);
  }
}

TEST(CalcPos, BelowAndFromOneHundred) {
  struct Case {
    int64_t current, total;
    int expected;
  };
  // Below 100 the result is the rounded percent: 1/3 gives 33, 2/3 gives 67 and 1/8 = 12.5 gives
  // 13. A total of zero gives 0 and 99 of 99 gives 100. From a current count of 100 the count
  // itself comes back, so 100 of 150 gives 100, not 67.
  const Case cases[] = {{50, 200, 25}, {1, 3, 33}, {2, 3, 67}, {150, 150, 150}, {100, 150, 100},
                        {1, 8, 13},    {0, 5, 0},  {7, 0, 0},   {99, 99, 100}};
  for (const Case& c : cases) EXPECT_EQ(CALCPOS(c.current, c.total), c.expected) << c.current << "/" << c.total;
}

}  // namespace
}  // namespace postkeep::core
