/*
 * Tests parsePage, which cuts a phpBB topic page into Post records and gives them to a PostSink,
 * and returns the post count read from the pagination block. post() and page() build pages in the
 * default layout with <time> stamps. The fixture sets the global settings (work URL, debug switch,
 * sign list) and the three dialect fragments that dialectsOf finds in the work URL. RecordingSink
 * keeps every key it is asked about and every post stored, and these persist within a test, so
 * repeated parse calls add up. The tests cover titles, authors, dates, body line breaks, code and
 * quote handling, and the duplicate test.
 */
#include "fetch/page_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "fetch/parser_state.h"
#include "parser_support.h"

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds an xbase::Date from year, month and day for comparing the parsed dates.
xbase::Date ymd(int y, int m, int d) { return xbase::Date::fromYmd(y, m, d); }

// A phpBB 3.x post as the server writes it (default dialect: <time> stamps).
std::string post(int id, const std::string& heading, const std::string& author, const std::string& stamp,
                 const std::string& content) {
  // Markup order follows the page: post div, profile box, optional heading, author paragraph with
  // stamp, content, closing div.
  std::string s = "<div id=\"p" + std::to_string(id) + "\" class=\"post\">\n";
  s += "<dl class=\"postprofile\" id=\"profile" + std::to_string(id) + "\"><dt>" + author + "</dt></dl>\n";
  s += heading;
  s += "<p class=\"author\"><span class=\"responsive-hide\">by <strong><a href=\"./m.php?u=1\" class=\"username\">" +
       author + "</a></strong> &raquo; </span>";
  // An empty stamp leaves out the <time> element, which gives a post with no date.
  if (!stamp.empty()) s += "<time datetime=\"" + stamp + "\">some day</time>";
  s += "</p>\n<div class=\"content\">" + content + "</div>\n</div>\n";
  return s;
}

// Default pagination says "3 posts", so parse returns 3 unless a test passes other pagination
// text.
std::string page(const std::string& posts, const std::string& pagination = "<div class=\"pagination\">\n3 posts</div>",
                 const std::string& title = "Topic title - Board") {
  return "<html><head><title>" + title + "</title></head><body>\n" + pagination + "\n" + posts +
         "<div id=\"page-footer\">footer</div></body></html>\n";
}

class PageParser : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = core::settings();
    // None of the three dialect fragments occur in this URL, so the default layout is parsed.
    s.CWORKURL = "https://board.example.org/viewtopic.php";
    s.LDEBUG = false;
    // A sign that changes nothing: bodies keep their markup.
    s.AHTMLSIGN = {{"   ", ""}};
    auto& config = core::appConfig();
    config.DialectA = "fivetech";
    config.DialectB = "germanboard";
    config.DialectC = "cboard";
    config.DialectCSuffix = " - C Board";
  }

  int parse(const std::string& text, int64_t topic = 42, bool renew = false) {
    // Passes no TopicWalk, so these calls do not number posts across pages.
    return parsePage(text, topic, renew, sink);
  }

  RecordingSink sink;
};

TEST_F(PageParser, CutsEveryPostWithTitleAuthorDateAndBody) {
  const std::string posts =
      post(1, "<h3 class=\"first\"><a href=\"#p1\">First &amp; best</a></h3>\n", "alice", "2024-11-12T10:43:23+00:00",
           "Hello") +
      post(2, "", "bob", "2024-11-13T08:00:05+00:00", "Reply one") +
      post(3, "", "carol", "2024-11-14T23:59:59+00:00", "Reply two");
  // The return value comes from the pagination text, not from the number of posts found.
  EXPECT_EQ(parse(page(posts)), 3);
  ASSERT_EQ(sink.posts.size(), 3u);
  const Post& first = sink.posts[0];
  // Heading link text is entity-decoded; posts without a heading get "Re: " plus the page title.
  EXPECT_EQ(first.title, "First & best");
  EXPECT_EQ(first.author, "alice");
  EXPECT_EQ(first.date, ymd(2024, 11, 12));
  EXPECT_EQ(first.time, "10:43:23");
  EXPECT_EQ(first.url, "https://board.example.org/viewtopic.php");
  EXPECT_EQ(first.topicNo, 42);
  EXPECT_FALSE(first.renew);
  // The body runs to the next post and is cut before its profile box.
  // Only trailing blanks are trimmed: the line break before the cut stays.
  EXPECT_EQ(first.body, "<div class=\"content\">Hello</div>\r\n</div>\r\n\r\n<div id=\"p2\" class=\"post\">\r\n");
  EXPECT_EQ(sink.posts[1].title, "Re: Topic title - Board");
  EXPECT_EQ(sink.posts[1].author, "bob");
  EXPECT_EQ(sink.posts[1].time, "08:00:05");
  EXPECT_EQ(sink.posts[2].title, "Re: Topic title - Board");
  EXPECT_EQ(sink.posts[2].date, ymd(2024, 11, 14));
  // The last end marker has no marker after it: its segment is not taken.
  EXPECT_EQ(sink.posts[2].body, "<div class=\"content\">Reply two</div>\r\n</div>\r\n");
  // A key is the topic padded to five digits, the date as yyyymmdd and the time: topic 42 on
  // 2024-11-12 at 10:43:23 gives 00042, 20241112, 10:43:23.
  EXPECT_THAT(sink.keysAsked, ElementsAre("0004220241112" "10:43:23", "0004220241113" "08:00:05",
                                          "0004220241114" "23:59:59"));
}

TEST_F(PageParser, CountTextStartsOneBytePastThePaginationMarker) {
  const std::string one = post(1, "", "alice", "2024-01-02T03:04:05+00:00", "x");
  // The count is read one byte past the marker. "12 posts" directly after it loses its "1" and
  // gives 2. After a newline, tabs and "12" give 12. After "\r\n 7" only the CR is skipped and 7
  // is read. No number, or no marker, gives 0.
  EXPECT_EQ(parse(page(one, "<div class=\"pagination\">12 posts</div>")), 2);
  EXPECT_EQ(parse(page(one, "<div class=\"pagination\">\n\t\t12 posts &bull; Page 1</div>"), 43), 12);
  EXPECT_EQ(parse(page(one, "<div class=\"pagination\">\r\n 7</div>"), 44), 7);
  EXPECT_EQ(parse(page(one, "<div class=\"pagination\">"), 45), 0);
  EXPECT_EQ(parse(page(one, ""), 46), 0);
  // Each call uses its own topic, from 43 to 46, so none of the five posts counts as a duplicate
  // of another.
  EXPECT_EQ(sink.posts.size(), 5u);  // posts are stored whatever the count
}

TEST_F(PageParser, LineFeedsBecomeCrLfAndCrLfBecomesCrCrLf) {
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "a\nb\r\nc")));
  ASSERT_EQ(sink.posts.size(), 1u);
  // Every LF gets a CR in front, even one that already follows a CR, which is why "\r\n" becomes
  // "\r\r\n".
  EXPECT_THAT(sink.posts[0].body, ::testing::StartsWith("<div class=\"content\">a\r\nb\r\r\nc</div>"));
}

TEST_F(PageParser, CodeBoxesLeaveTheBodyForTheCodeList) {
  const std::string content =
      "Try this:<div class=\"codebox\"><p>Code:</p><pre><code>if (a-&gt;b &lt; 3)<br />  x++;</code></pre></div>"
      "and<code>second&#40;&#41;</code>done";
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", content)));
  ASSERT_EQ(sink.posts.size(), 1u);
  // Code text is entity-decoded, <br /> turns into CR LF, and each code box adds one entry in page
  // order.
  EXPECT_THAT(sink.posts[0].codes, ElementsAre("if (a->b < 3)\r\n  x++;", "second()"));
  EXPECT_THAT(sink.posts[0].body,
              ::testing::StartsWith("<div class=\"content\">Try this:<div class=\"codebox\"><p>Code:</p><pre>\r\n<code>\r\n"
                                    "</code></pre></div>and\r\n<code>\r\n</code>done</div>"));
}

TEST_F(PageParser, CodeTextIsTakenFromItsBoxOnly) {
  // A one-letter code box leaves the same letter elsewhere in the body alone.
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "xylophone <code>x</code> box")));
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_THAT(sink.posts[0].codes, ElementsAre("x"));
  EXPECT_THAT(sink.posts[0].body, ::testing::StartsWith("<div class=\"content\">xylophone \r\n<code>\r\n</code> box"));
}

TEST_F(PageParser, CodeLosesAFirstLineHoldingADivClass) {
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00",
                  "<code><div class=\"x\">head</div>\nline 2\n</code>")));
  ASSERT_EQ(sink.posts.size(), 1u);
  // The first line is dropped because it holds a div class; the remaining LF becomes CR LF.
  EXPECT_THAT(sink.posts[0].codes, ElementsAre("line 2\r\n"));
}

TEST_F(PageParser, QuotesStayInTheBodySetOffByLineBreaks) {
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "<blockquote><cite>bob wrote:</cite>q</blockquote>mine")));
  ASSERT_EQ(sink.posts.size(), 1u);
  // Opening and closing quote tags each get a line break before them, and the quote text stays in
  // the body.
  EXPECT_THAT(sink.posts[0].body,
              ::testing::StartsWith("<div class=\"content\">\r\n<blockquote><cite>bob wrote:</cite>q\r\n</blockquote>mine"));
}

TEST_F(PageParser, AMarkerRightBehindTheSameMarkerIsNotListed) {
  // The inner quote tags follow the outer ones directly: one line break each.
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00",
                  "<blockquote><blockquote>q</blockquote></blockquote>x<blockquote> <blockquote>")));
  ASSERT_EQ(sink.posts.size(), 1u);
  // The second <blockquote> and the second </blockquote> follow their twins directly and get no
  // break of their own. With a blank between them, the last pair gets one break each.
  EXPECT_THAT(sink.posts[0].body,
              ::testing::StartsWith("<div class=\"content\">\r\n<blockquote><blockquote>q\r\n</blockquote></blockquote>x"
                                    "\r\n<blockquote> \r\n<blockquote></div>"));
}

TEST_F(PageParser, SignListIsAppliedAndBodyTrimmed) {
  // Pairs are applied as replacements of the first text by the second, in list order.
  core::settings().AHTMLSIGN = {{"<div class=\"content\">", ""}, {"</div>", ""}, {"<br />", "\r\n"}, {"<div id=\"p2\" class=\"post\">", ""}};
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "  Hello<br />world") +
             post(2, "", "bob", "2024-01-02T03:04:06+00:00", "last")));
  ASSERT_EQ(sink.posts.size(), 2u);
  // Leading white space goes, trailing line breaks stay.
  EXPECT_EQ(sink.posts[0].body, "Hello\r\nworld\r\n\r\n\r\n\r\n");
  EXPECT_EQ(sink.posts[1].body, "last\r\n\r\n");
}

// A post counts as stored by its key, topic and author: posts of one time
// (or of no date) by different authors are different posts, and an author
// met twice with one key needs two stored records.
TEST_F(PageParser, StoredPostsAreSkippedAndPostsSharingAKeyAreToldApart) {
  // alice is stored under topic 41 only, so she is new here. bob matches topic 42 and author, so
  // he is skipped. carol and dave have no date, so their keys are the same but their authors
  // differ. carol's second post has occurrence 2.
  const std::string posts = post(1, "", "alice", "2024-01-02T03:04:05+00:00", "one") +
                            post(2, "", "bob", "2024-01-02T03:04:05+00:00", "same key") +
                            post(3, "", "carol", "", "no date") + post(4, "", "dave", "", "no date either") +
                            post(5, "", "carol", "", "carol again");
  sink.stored.emplace("0004220240102" "03:04:05", std::make_pair(41, "alice"));  // another topic
  sink.stored.emplace("0004220240102" "03:04:05", std::make_pair(42, "bob"));
  parse(page(posts));
  std::vector<std::pair<std::string, int>> handedOver;
  for (const Post& p : sink.posts) handedOver.emplace_back(p.author, p.occurrence);
  EXPECT_THAT(handedOver, ElementsAre(std::make_pair("alice", 1), std::make_pair("carol", 1),
                                      std::make_pair("dave", 1), std::make_pair("carol", 2)));
  EXPECT_TRUE(sink.posts[1].date.empty());
  EXPECT_EQ(sink.posts[1].time, "00:00:00");
  // The third key asked belongs to carol: with no date, eight blanks stand where yyyymmdd goes.
  EXPECT_EQ(sink.keysAsked[2], "00042        00:00:00");
  // The same page again stores nothing more.
  sink.posts.clear();
  // Every post handed over was stored by the sink, so each one, carol's second included, now
  // counts as held.
  parse(page(posts));
  EXPECT_THAT(sink.posts, IsEmpty());
}

// Every post walked takes the next running number, also one stored already;
// a later page of the same topic walk counts on, and a page that repeats
// posts met before passes them over without a number.
TEST_F(PageParser, EveryPostWalkedTakesItsRunningNumber) {
  // Resets the shared running post number, so numbering starts again for this test.
  resetStoreState();
  const std::string first = post(1, "<h3 class=\"first\"><a href=\"#p1\">Topic</a></h3>", "alice",
                                 "2024-01-02T03:04:05+00:00", "one") +
                            post(2, "", "bob", "2024-01-02T04:04:05+00:00", "two") +
                            post(3, "", "carol", "2024-01-02T05:04:05+00:00", "three");
  const std::string second = post(4, "<h3 class=\"first\"><a href=\"#p4\">Re: Topic</a></h3>", "dave",
                                  "2024-01-03T03:04:05+00:00", "four");
  sink.stored.emplace("0004220240102" "03:04:05", std::make_pair(42, "alice"));
  sink.stored.emplace("0004220240102" "04:04:05", std::make_pair(42, "bob"));
  TopicWalk walk;
  parsePage(page(first), 42, false, sink, &walk);
  // All three posts are new to the walk, even though two are already stored, so newOnPage counts
  // posts that are new to the walk, not to the store.
  EXPECT_EQ(walk.newOnPage(), 3);
  // dave takes number 4. The repeated first page then gives no numbers, so the running number
  // stays at 4.
  parsePage(page(second), 42, false, sink, &walk);
  parsePage(page(first), 42, false, sink, &walk);
  EXPECT_EQ(walk.postsOnPage(), 3);
  EXPECT_EQ(walk.newOnPage(), 0);
  std::vector<std::pair<std::string, int64_t>> numbers;
  for (const Post& p : sink.posts) numbers.emplace_back(p.author, p.number);
  // alice and bob took numbers 1 and 2, but only the posts that were handed over show their
  // numbers.
  EXPECT_THAT(numbers, ElementsAre(std::make_pair("carol", 3), std::make_pair("dave", 4)));
  EXPECT_EQ(storeState().runningPostNo, 4);
}

TEST_F(PageParser, AStampWithoutTimeKeepsMidnight) {
  // A stamp with a date and no time part.
  parse(page(post(1, "", "alice", "2024-01-02", "one")));
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].date, ymd(2024, 1, 2));
  EXPECT_EQ(sink.posts[0].time, "00:00:00");
  EXPECT_THAT(sink.keysAsked, ElementsAre("0004220240102" "00:00:00"));
}

TEST_F(PageParser, BigTopicNumbersGiveAsterisksInTheKey) {
  // 123456 does not fit five digits, so the topic part of the key becomes five asterisks.
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "one")), 123456);
  EXPECT_THAT(sink.keysAsked, ElementsAre("*****20240102" "03:04:05"));
  // A stored post of topic 100000 with the same date and time is another post.
  RecordingSink other;
  other.stored.emplace("*****20240102" "03:04:05", std::make_pair(100000, "alice"));
  // The key matches but the stored topic is 100000, and the sink compares topic and author as
  // well, so the post is handed over.
  parsePage(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "one")), 123456, false, other);
  EXPECT_EQ(other.posts.size(), 1u);
}

TEST_F(PageParser, RenewalHandsOverEveryPostWithoutTheDuplicateTest) {
  sink.stored.emplace("0004220240102" "03:04:05", std::make_pair(42, "alice"));
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "one")), 42, true);
  // With renew set the sink is never asked about keys, and the stored alice post is still handed
  // over.
  EXPECT_THAT(sink.keysAsked, IsEmpty());
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_TRUE(sink.posts[0].renew);
}

TEST_F(PageParser, PagesWithoutPostsGiveZero) {
  // The "does not exist" text anywhere on the page makes it yield nothing, even with a valid post
  // on it. A page with pagination but no post markers, or an empty page, also yields 0.
  EXPECT_EQ(parse(page(post(1, "", "a", "", "x")) + "The requested topic does not exist"), 0);
  EXPECT_EQ(parse("<html><title>Login</title><div class=\"pagination\">\n5 posts</div></html>"), 0);
  EXPECT_EQ(parse(""), 0);
  EXPECT_THAT(sink.posts, IsEmpty());
}

TEST_F(PageParser, HeadingTitles) {
  // Empty link text: "Re: " and the page title.
  parse(page(post(1, "<h3 class=\"first\"><a href=\"#p1\"></a></h3>", "alice", "2024-01-02T03:04:05+00:00", "x")));
  // Link text holding another link: the held title (the page title) without
  // its "<a" and ">" pieces, trimmed.
  parse(page(post(1, "<h3 class=\"first\"><span>s</span><a href=\"#p1\">T</a></h3>", "alice",
                  "2024-01-02T03:04:05+00:00", "x"),
             "", "  Page <a>title  "),
        43);
  // Heading without </h3>: the held title (the page title) stays.
  parse(page(post(1, "<h3 class=\"first\"><a href=\"#p1\">Lost</a>", "alice", "2024-01-02T03:04:05+00:00", "x"), "",
             "Held &amp; title"),
        44);
  ASSERT_EQ(sink.posts.size(), 3u);
  EXPECT_EQ(sink.posts[0].title, "Re: Topic title - Board");
  EXPECT_EQ(sink.posts[1].title, "Page title");
  EXPECT_EQ(sink.posts[2].title, "Held & title");
}

TEST_F(PageParser, AuthorFromTheSecondAttempt) {
  // No <strong> in the author paragraph: the name after the user marker.
  const std::string p1 =
      "<p class=\"author\"><span class=\"responsive-hide\">by <a href=\"#\" class=\"username\">eve</a> &raquo; "
      "</span>21.08.2020 16:50</p><div class=\"content\">one</div>";
  // A "username-coloured" link also gives the author; "1 Jan" cannot be read as a date, so the
  // date stays empty.
  const std::string p2 =
      "<p class=\"author\">by <span><a href=\"#\" class=\"username-coloured\">mallory</a></span> &raquo; 1 Jan</p>"
      "<div class=\"content\">two</div><div id=\"end\">";
  parse(page(p1 + p2));
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_EQ(sink.posts[0].author, "eve");
  EXPECT_EQ(sink.posts[0].date, ymd(2020, 8, 21));
  EXPECT_EQ(sink.posts[0].time, "16:50:00");
  EXPECT_EQ(sink.posts[1].author, "mallory");
  EXPECT_TRUE(sink.posts[1].date.empty());
}

TEST_F(PageParser, EmptyAuthorParagraphOnThePageSkipsNamelessPosts) {
  // An author paragraph with no name gives no post.
  const std::string p1 = "<p class=\"author\"></p><div class=\"content\">ghost</div>";
  const std::string p2 = post(2, "", "bob", "", "real");
  parse(page(p1 + p2));
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].author, "bob");
  // Matched by order: the second author marker goes with the second content.
  EXPECT_THAT(sink.posts[0].body, ::testing::StartsWith("<div class=\"content\">real"));
}

TEST_F(PageParser, MissingContentMarkerEndsTheWalk) {
  const std::string p1 = post(1, "", "alice", "2024-01-02T03:04:05+00:00", "one");
  // The second author paragraph has no content marker, so parsing stops after alice's post; the
  // count still comes from the pagination.
  const std::string p2 = "<p class=\"author\"><strong><a href=\"#\">bob</a></strong></p> no content";
  EXPECT_EQ(parse(page(p1 + p2)), 3);
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].author, "alice");
}

TEST_F(PageParser, DialectATitlePrefixAndMonthNameDates) {
  // The upper case "FiveTech" still selects dialect A, so the fragments match without regard to
  // case.
  core::settings().CWORKURL = "https://forums.FiveTech.example/viewtopic.php";
  const std::string body =
      "<h3 class=\"first\"><a href=\"#p1\">Hi</a></h3><p class=\"author\">by <strong><a href=\"#\">ann</a></strong> "
      "&raquo; Sat Feb 01, 2014 9:30 pm</p><div class=\"content\">x</div>"
      "<p class=\"author\">by <strong><a href=\"#\">ben</a></strong> &raquo; Sun Feb 02, 2014 12:05 am</p>"
      "<div class=\"content\">y</div><div id=\"e\">";
  // In dialect A the reply title is what follows the "View topic - " prefix, and dates are month
  // names with 12-hour times: 9:30 pm gives 21:30:00, 12:05 am gives 00:05:00.
  parse(page(body, "", "FiveTech Software tech support forums &bull; View topic - Topic A"));
  ASSERT_EQ(sink.posts.size(), 2u);
  EXPECT_EQ(sink.posts[0].title, "Hi");
  EXPECT_EQ(sink.posts[0].date, ymd(2014, 2, 1));
  EXPECT_EQ(sink.posts[0].time, "21:30:00");
  EXPECT_EQ(sink.posts[1].title, "Re: Topic A");
  EXPECT_EQ(sink.posts[1].time, "00:05:00");
}

TEST_F(PageParser, DialectBGermanDatesAndDialectCTitleSuffix) {
  // The URL contains "germanboard", so dialect B applies and dates are read as dd.mm.yyyy hh:mm:
  // 03.04.2019 is April 3.
  core::settings().CWORKURL = "https://www.germanboard.example/viewtopic.php";
  const std::string body =
      "<p class=\"author\">von <strong><a href=\"#\">udo</a></strong> &raquo; 03.04.2019 07:08</p>"
      "<div class=\"content\">x</div><div id=\"e\">";
  parse(page(body));
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].date, ymd(2019, 4, 3));
  EXPECT_EQ(sink.posts[0].time, "07:08:00");

  core::settings().CWORKURL = "https://cboard.example/viewtopic.php";
  // Under dialect C the " - C Board" suffix is cut from the page title. The sink already holds
  // udo's post, so bob's reply is index 2.
  parse(page(post(1, "", "alice", "2024-01-02T03:04:05+00:00", "x") + post(2, "", "bob", "2024-01-02T03:04:06+00:00", "y"),
             "", "Topic C - C Board"),
        43);
  ASSERT_EQ(sink.posts.size(), 3u);
  EXPECT_EQ(sink.posts[2].title, "Re: Topic C");
}

TEST_F(PageParser, DebugLogGetsOneEntryPerState) {
  // The scratch folder becomes the working directory while the log is written and read.
  ScratchFolder scratch;
  core::openDebugLog(scratch.folder());
  core::settings().LDEBUG = true;
  parse(page(post(1, "<h3 class=\"first\"><a href=\"#p1\">Hello</a></h3>", "alice", "2024-01-02T03:04:05+00:00", "x")));
  core::settings().LDEBUG = false;
  core::closeDebugLog();
  std::ifstream in(scratch.path() / "_LOGIT2.TXT", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each entry starts on a new CR LF line with its state number and a tab: 1 is the page title, 2
  // the count, 3 the heading and 4a the author with date and time.
  EXPECT_THAT(log, ::testing::HasSubstr("\r\n1\tTopic title - Board"));
  EXPECT_THAT(log, ::testing::HasSubstr("\r\n2\t3"));
  EXPECT_THAT(log, ::testing::HasSubstr("\r\n3\tHello"));
  EXPECT_THAT(log, ::testing::HasSubstr("\r\n4a\talice\t0d20240102\t03:04:05"));
  // In state 5 the body is logged without its double quotes.
  EXPECT_THAT(log, ::testing::HasSubstr("\r\n5\t<div class=content>x</div>"));
}

TEST_F(PageParser, UnknownDialectFragmentsNeverMatchWhenEmpty) {
  // Empty fragments are tested: an empty string is part of any text, yet here it must match no
  // URL.
  core::appConfig().DialectA.clear();
  core::appConfig().DialectB.clear();
  core::appConfig().DialectC.clear();
  const Dialects d = dialectsOf("https://anything/viewtopic.php");
  EXPECT_FALSE(d.a || d.b || d.c);
  core::appConfig().DialectB = "board";
  // "board" is found in "MY.BOARD.org", so case does not matter.
  EXPECT_TRUE(dialectsOf("https://MY.BOARD.org").b);
}

}  // namespace
}  // namespace postkeep::fetch
