// The page parser on real phpBB pages (3.0 to 3.3) with the default sign
// list: nothing crashes, no post that the marker rules find is lost, and the
// fields come out as the marker rules say.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/app_config.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "fetch/page_parser.h"
#include "fetch/parser_state.h"
#include "fetch/text_functions.h"
#include "parser_support.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Builds expected dates from year, month and day.
xbase::Date ymd(int y, int m, int d) { return xbase::Date::fromYmd(y, m, d); }

// Drops trailing blanks, tabs and line ends, so end-of-text checks ignore whatever whitespace a
// body ends with.
std::string_view rstripWhite(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

class RealPages : public ::testing::Test {
 protected:
  // Every test starts on a plain forum address with the default sign list and the three dialect
  // hosts set to example names; the third host's title suffix stays empty unless a test sets it.
  void SetUp() override {
    auto& s = core::settings();
    s.CWORKURL = "https://forums.example.org/viewtopic.php";
    s.LDEBUG = false;
    s.AHTMLSIGN = core::GETHTMLSIGN();
    auto& config = core::appConfig();
    config.DialectA = "dialect-a.example";
    config.DialectB = "dialect-b.example";
    config.DialectC = "dialect-c.example";
    config.DialectCSuffix = "";
  }

  // Parses one fixture page; skips the test when the fixtures are absent.
  int parse(const std::string& name, bool renew = false, int64_t topic = 25574) {
    // An absent fixture gives an empty page; the flag lets the caller skip the test.
    const std::string page = fixturePage(name);
    if (page.empty()) {
      missing = true;
      return -1;
    }
    // Returns the parser's count for the page and collects the handed-over posts in sink; defaults
    // are normal mode and topic 25574.
    return parsePage(page, topic, renew, sink);
  }

  // Authors of the collected posts, in hand-over order.
  std::vector<std::string> authors() const {
    std::vector<std::string> out;
    for (const Post& p : sink.posts) out.push_back(p.author);
    return out;
  }

  RecordingSink sink;
  bool missing = false;
};

// Declares a local named count with the parse result and skips the test when the page is absent;
// since it declares count, it can be used once per test.
#define PARSE_OR_SKIP(...)                                   \
  const int count = parse(__VA_ARGS__);                      \
  if (missing) GTEST_SKIP() << "fixture pages are absent";

TEST_F(RealPages, NesdevTimeStampsQuotesAndTitles) {
  PARSE_OR_SKIP("p33-nesdev-prosilver-dark-time-quote.html");
  // Four posts on the page, all handed over into the empty sink.
  EXPECT_EQ(count, 4);
  ASSERT_EQ(sink.posts.size(), 4u);
  EXPECT_THAT(authors(), ElementsAre("EvtimDjerekarov", "Fiskbit", "EvtimDjerekarov", "Fiskbit"));
  EXPECT_EQ(sink.posts[0].title, "DMC/DMA timing and quirks");
  // Only the first post keeps the bare title; later ones carry the reply prefix and the site
  // suffix as the page gives them.
  EXPECT_EQ(sink.posts[1].title, "Re: DMC/DMA timing and quirks - nesdev.org");
  EXPECT_EQ(sink.posts[0].date, ymd(2024, 11, 12));
  // With the plain address, the time comes from the datetime stamp in the stamp's own clock.
  EXPECT_EQ(sink.posts[0].time, "10:43:23");
  EXPECT_EQ(sink.posts[1].time, "12:30:43");
  EXPECT_EQ(sink.posts[2].date, ymd(2024, 11, 13));
  EXPECT_EQ(sink.posts[2].time, "10:42:32");
  EXPECT_EQ(sink.posts[3].time, "11:58:54");
  EXPECT_THAT(sink.posts[0].body, StartsWith("Hello to everyone,\r\n"));
  EXPECT_THAT(rstripWhite(sink.posts[0].body), ::testing::EndsWith("ReaderBuffer is empty?"));
  // The smiley keeps its text; the markup the default list knows is gone.
  EXPECT_THAT(sink.posts[0].body, HasSubstr(":lol:"));
  EXPECT_THAT(sink.posts[0].body, Not(HasSubstr("<br />")));
  EXPECT_THAT(sink.posts[0].body, Not(HasSubstr("<div class=\"content\">")));
  // A quote stays in the body; its closing tag is set off by a line break.
  EXPECT_THAT(sink.posts[1].body, StartsWith("<blockquote cite="));
  EXPECT_THAT(sink.posts[1].body, HasSubstr("\r\n</blockquote>"));
  EXPECT_THAT(rstripWhite(sink.posts[3].body), ::testing::EndsWith("DMC_DMA_during_OAM_DMA."));
  for (const Post& p : sink.posts) EXPECT_TRUE(p.codes.empty());
}

TEST_F(RealPages, NesdevInTheMonthNameDialectReadsTwelveHourClocks) {
  // An address on the first dialect host makes the dates come from the month-name text with its
  // twelve-hour clock.
  core::settings().CWORKURL = "https://forums.dialect-a.example/viewtopic.php";
  PARSE_OR_SKIP("p33-nesdev-prosilver-dark-time-quote.html");
  EXPECT_EQ(count, 4);
  ASSERT_EQ(sink.posts.size(), 4u);
  // "Tue Nov 12, 2024 3:43 am": the one-digit hour is read as 3, minutes 43.
  EXPECT_EQ(sink.posts[0].date, ymd(2024, 11, 12));
  EXPECT_EQ(sink.posts[0].time, "03:43:00");
  // 5:30 am, 3:42 am and 4:58 am: hour and minute as shown, seconds zero.
  EXPECT_EQ(sink.posts[1].time, "05:30:00");
  EXPECT_EQ(sink.posts[2].time, "03:42:00");
  EXPECT_EQ(sink.posts[3].time, "04:58:00");
}

TEST_F(RealPages, NesdevTitleSuffixDialect) {
  // On the third dialect host, the configured suffix is cut from the end of the titles.
  core::settings().CWORKURL = "https://dialect-c.example/viewtopic.php";
  core::appConfig().DialectCSuffix = " - nesdev.org";
  PARSE_OR_SKIP("p33-nesdev-prosilver-dark-time-quote.html");
  EXPECT_EQ(count, 4);
  ASSERT_EQ(sink.posts.size(), 4u);
  EXPECT_EQ(sink.posts[1].title, "Re: DMC/DMA timing and quirks");
}

TEST_F(RealPages, OpenOfficeSignatureAndPostsSharingTheEmptyDateKey) {
  PARSE_OR_SKIP("p30-prosilver-openoffice-sig.html");
  EXPECT_EQ(count, 2);
  // No <time> stamps (phpBB 3.0): both posts have the key of the empty date
  // and "00:00:00"; their authors tell them apart.
  ASSERT_EQ(sink.posts.size(), 2u);
  // Normal mode asks the sink about each post's key: the topic number, eight blanks for the empty
  // date, then the time.
  EXPECT_THAT(sink.keysAsked, ElementsAre("25574        00:00:00", "25574        00:00:00"));
  EXPECT_EQ(sink.posts[1].author, "RoryOF");
  const Post& p = sink.posts[0];
  EXPECT_EQ(p.author, "HELENA HAAJANEN");
  // The double blank in the title stays as it is on the page.
  EXPECT_EQ(p.title, "How to open office file with or usung  2020-file");
  EXPECT_TRUE(p.date.empty());
  EXPECT_EQ(p.time, "00:00:00");
  EXPECT_THAT(p.body, StartsWith("how can i open the writer file i saved to open office"));
  // The signature belongs to the body up to the profile box of the post.
  EXPECT_THAT(p.body, HasSubstr("<div id=\"sig497484\" class=\"signature\">4.1.7 Moziila Firefox.. PC Windows 10"));
  // The body stops before the profile box.
  EXPECT_THAT(p.body, Not(HasSubstr("postprofile")));
}

TEST_F(RealPages, RenewalHandsOverEveryPostOfThePage) {
  // In renewal mode no key is asked, and every post is handed over.
  PARSE_OR_SKIP("p30-prosilver-openoffice-sig.html", true);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_THAT(sink.keysAsked, ::testing::IsEmpty());
  EXPECT_EQ(sink.posts[1].author, "RoryOF");
  // A later post's title keeps the page's whole title text, separator and site name included.
  EXPECT_EQ(sink.posts[1].title,
            "Re: How to open office file with or usung  2020-file (View topic)  \xE2\x80\xA2 Apache OpenOffice Community Forum");
  // Backslashes in the page text stay as written.
  EXPECT_THAT(sink.posts[1].body, StartsWith("is it 2020, or \\20\\20?"));
}

TEST_F(RealPages, VideolanCodeBoxGoesToTheCodeList) {
  // Code boxes are taken out of the body into codes, and the body keeps the text around them.
  PARSE_OR_SKIP("p31-videolan-code-sig.html", true);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_EQ(sink.posts[0].author, "callmejoe");
  EXPECT_EQ(sink.posts[0].title, "http server - curl command not working");
  EXPECT_THAT(sink.posts[0].codes,
              ElementsAre("curl -s -u :password http://127.0.0.1:8080/requests/status.xml -o /tmp/status.xml"));
  EXPECT_THAT(sink.posts[0].body, HasSubstr("I am using this curl command"));
  EXPECT_THAT(sink.posts[0].body, Not(HasSubstr("curl -s -u")));
  // A non-ASCII author name is kept as its UTF-8 bytes.
  EXPECT_EQ(sink.posts[1].author, "R\xC3\xA9mi Denis-Courmont");
  EXPECT_TRUE(sink.posts[1].codes.empty());
}

TEST_F(RealPages, DostipsCodeKeepsItsEscapedCharacters) {
  PARSE_OR_SKIP("p32-dostips-subsilver-codebox.html");
  EXPECT_EQ(count, 2);
  // Two posts of one author without a readable date: both kept, told apart
  // by their occurrence.
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_THAT(authors(), ElementsAre("dbenham", "dbenham"));
  // The second post of the same author gets occurrence 2.
  EXPECT_EQ(sink.posts[1].occurrence, 2);
  const Post& p = sink.posts[0];
  EXPECT_EQ(p.title, "HEXDUMP.BAT version 2.1 using CERTUTIL");
  ASSERT_EQ(p.codes.size(), 1u);
  EXPECT_THAT(p.codes[0], StartsWith("@if (@X)==(@Y) @end /* Harmless hybrid line that begins a JScript comment\r\n"));
  EXPECT_THAT(p.codes[0], HasSubstr("findstr \"ERROR\" >&2 &&"));
  // Entities inside the code box are turned back into their characters.
  EXPECT_THAT(p.codes[0], Not(HasSubstr("&amp;")));
  EXPECT_THAT(p.codes[0], Not(HasSubstr("&gt;")));
  EXPECT_THAT(rstripWhite(p.codes[0]), ::testing::EndsWith("out.Write(chr);\r\n}"));
  EXPECT_THAT(p.body, StartsWith("Over 7 years ago I wrote a pure batch"));
  // The code box text is not left in the body.
  EXPECT_THAT(p.body, Not(HasSubstr("Harmless hybrid line")));
}

TEST_F(RealPages, DostipsLastPageAnnouncesTheWholeTopic) {
  // Topic 4741 in renewal mode, on the topic's last page.
  PARSE_OR_SKIP("p32-dostips-subsilver-quote-page8of8.html", true, 4741);
  // The count, 108, is larger than the three posts on the page, so on this page the returned count
  // is not the number of posts handed over.
  EXPECT_EQ(count, 108);
  ASSERT_EQ(sink.posts.size(), 3u);
  EXPECT_THAT(authors(), ElementsAre("akem8", "dbenham", "dbenham"));
  EXPECT_EQ(sink.posts[0].title, "Re: SNAKE.BAT 4.0 - An arcade style game using pure batch");
  EXPECT_EQ(sink.posts[1].title, "Re: SNAKE.BAT 4.1 - An arcade style game using pure batch - Page 8 - DosTips.com");
  EXPECT_THAT(sink.posts[0].body, StartsWith("\"ERROR: Playfield area too large"));
}

TEST_F(RealPages, PagesWithoutTheAuthorMarkerGiveNothing) {
  // Custom styles without the author marker give a count of 0 and hand over nothing.
  for (const char* name : {"p30-eaglecraft-custom-fr-page2of2.html", "p30-subsilver2-custom-page1of2.html",
                           "p32-pixelmator-custom-no-author-marker.html"}) {
    const int count = parse(name, true);
    // Any absent page skips the rest of the test.
    if (missing) GTEST_SKIP() << "fixture pages are absent";
    EXPECT_EQ(count, 0) << name;
  }
  EXPECT_TRUE(sink.posts.empty());
}

TEST_F(RealPages, AuthorParagraphWithoutName) {
  // The author paragraph holds a date but no name, so every author is empty.
  PARSE_OR_SKIP("p32-emerald-milk-custom-date-only-author.html", true);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(sink.posts.size(), 3u);
  EXPECT_THAT(authors(), ElementsAre("", "", ""));
  EXPECT_EQ(sink.posts[0].title, "Advanced Specialization Program");
  // The reply title ends in the separator and a blank, with nothing after them.
  EXPECT_EQ(sink.posts[1].title, "Re: Advanced Specialization Program - ");
}

TEST_F(RealPages, UbuntuItSixPostsAndLiteralSeparators) {
  PARSE_OR_SKIP("p32-ubuntu-it-relight-it-sig-attach.html", true);
  // Six posts, all by one author.
  EXPECT_EQ(count, 6);
  ASSERT_EQ(sink.posts.size(), 6u);
  for (const Post& p : sink.posts) {
    EXPECT_EQ(p.author, "Janvitus");
    EXPECT_TRUE(p.date.empty());  // no <time>, literal separators
  }
  EXPECT_EQ(sink.posts[0].title, "Aggiornamento del forum");
  EXPECT_THAT(sink.posts[0].body, StartsWith("Questo aggiornamento ci ha fatto tribolare"));
}

// Every page, both modes: posts handed over in renewal mode are exactly the
// posts the page's author and content markers pair up.
TEST_F(RealPages, EveryPageEveryPostInRenewalMode) {
  // fixturePages gives the name and text of each page; an empty result means the fixtures are
  // absent.
  const auto pages = fixturePages();
  if (pages.empty()) GTEST_SKIP() << "fixture pages are absent";
  for (const auto& [name, page] : pages) {
    RecordingSink renewal, normal;
    // Each page is parsed twice as topic 1, into separate sinks, once in renewal mode and once in
    // normal mode.
    parsePage(page, 1, true, renewal);
    parsePage(page, 1, false, normal);
    const std::string text = page;
    // Counts of author and content markers; the smaller one bounds the posts that can pair up.
    const size_t authors = MARKERPOS("class=\"author\">", text).size();
    const size_t contents = MARKERPOS("<div class=\"content\">", text).size();
    EXPECT_EQ(renewal.posts.size(), std::min(authors, contents)) << name;
    // Into an empty table every post is new, each with its own identity.
    EXPECT_EQ(normal.posts.size(), renewal.posts.size()) << name;
    std::set<std::string> identities;
    // Key, author and occurrence together must be new for each post of normal mode.
    for (const Post& p : normal.posts)
      EXPECT_TRUE(identities.insert(dupKey(p) + p.author + "#" + std::to_string(p.occurrence)).second) << name;
  }
}

// The whole road of a page file into the post table.
TEST_F(RealPages, StripHtmlCodeStoresIntoThePostTable) {
  // The test runs only when the fixture page exists.
  if (fixturePage("p33-nesdev-prosilver-dark-time-quote.html").empty()) GTEST_SKIP() << "fixture pages are absent";
  ScratchFolder scratch;
  ScreenRecorder screen;
  // Store state is reset and a new table opened before the page file is parsed and stored.
  resetStoreState();
  openPostTableForDownload(scratch.folder());
  const std::string file = std::string(POSTKEEP_FIXTURES_DIR) + "/phpbb-real/p33-nesdev-prosilver-dark-time-quote.html";
  // STRIPHTMLCODE reads the page file, parses it for topic 25574, stores the posts and returns
  // their count.
  EXPECT_EQ(STRIPHTMLCODE(file, 25574), 4);
  EXPECT_EQ(STRIPHTMLCODE(file, 25574), 4);  // a second time: everything is stored already
  xbase::Table& t = *xbase::workAreas().byAlias("FORUM");
  // The second pass added no record.
  ASSERT_EQ(t.recCount(), 4u);
  std::vector<int> numbers;
  for (uint32_t r = 1; r <= 4; ++r) {
    t.goTo(r);
    numbers.push_back(static_cast<int>(t.getNumber("NOOFMSG")));
    // The link is built from the plain forum address and the topic number.
    EXPECT_EQ(t.getString("LINK"), "https://forums.example.org/viewtopic.php?t=25574");
    EXPECT_EQ(t.getNumber("TOPICNO"), 25574);
  }
  EXPECT_THAT(numbers, ElementsAre(1, 2, 3, 4));
  t.goTo(1);
  EXPECT_EQ(t.getString("AUTHOR"), "EvtimDjerekarov");
  EXPECT_EQ(t.getRaw("TDATE"), "20241112");
  EXPECT_EQ(t.getString("TTIME"), "10:43:23");
  EXPECT_THAT(t.getString("BODY"), StartsWith("Hello to everyone,"));
  // Four posts give two status lines, so the line is not shown anew for every post.
  EXPECT_THAT(screen.status, ElementsAre("EvtimDjerekarov DMC/DMA timing and quirks",
                                         "Fiskbit Re: DMC/DMA timing and quirks - nesdev.org"));
  // A missing page file is an empty page.
  EXPECT_EQ(STRIPHTMLCODE(scratch.folder() + "T0000001.HTML", 25574), 0);
}

}  // namespace
}  // namespace postkeep::fetch
