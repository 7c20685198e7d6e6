// The any-board reader on the ten real phpBB pages (3.0 to 3.3, prosilver,
// subsilver2 and custom styles, English, French and Italian): every post
// with its author, the date and minute the page shows (or its machine
// stamp), its code boxes, and a body without markup, signature or layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "board_support.h"
#include "fetch/board_reader.h"
#include "parser_support.h"

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

struct RealPage {
  const char* file;
  std::vector<std::string> authors;
  std::vector<std::string> when;  // "YYYYMMDD hh:mm:ss" per post
  std::vector<size_t> codes;      // code boxes per post
  const char* signature;          // text of a signature that must stay out of the bodies
  int64_t posts, perPage, start, page, pages, next;  // next: -1 for none
};

const std::vector<RealPage>& realPages() {
  static const std::vector<RealPage> pages = {
      {"p30-eaglecraft-custom-fr-page2of2.html",
       {"eternalfate89", "brunovalats", "Pumpumpkinman", "Riiiga", "killer_du_115", "Constant62", "phYtYus42",
        "Auldeor"},
       {"20141008 19:30:00", "20141010 21:56:00", "20141011 12:06:00", "20141014 19:38:00", "20141014 20:38:00",
        "20141018 13:31:00", "20141022 22:28:00", "20141115 13:10:00"},
       {0, 0, 0, 0, 0, 0, 0, 0}, nullptr, 18, 10, 10, 2, 2, -1},
      {"p30-prosilver-openoffice-sig.html",
       {"HELENA HAAJANEN", "RoryOF"},
       {"20200821 15:54:00", "20200821 15:59:00"},
       {0, 0}, "Moziila", 2, 0, 0, 1, 1, -1},
      {"p30-subsilver2-custom-page1of2.html",
       {"tim", "wacky rich", "bearblock", "piss", "Stavros", "Guest", "Guest", "bearblock", "Nick", "gussyboyy"},
       {"20090904 20:33:00", "20090907 10:17:00", "20090909 15:28:00", "20090916 12:55:00", "20090922 19:20:00",
        "20090922 19:21:00", "20090922 19:22:00", "20090924 14:25:00", "20090928 17:30:00", "20091204 14:40:00"},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "last.fm", 13, 10, 0, 1, 2, 10},
      {"p31-videolan-code-sig.html",
       {"callmejoe", "R\xC3\xA9mi Denis-Courmont"},
       {"20200824 04:27:00", "20200824 10:37:00"},
       {1, 0}, "soliciting support", 2, 0, 0, 1, 1, -1},
      {"p32-dostips-subsilver-codebox.html",
       {"dbenham", "dbenham"},
       {"20180904 13:46:00", "20180905 08:16:00"},
       {1, 0}, nullptr, 2, 0, 0, 1, 1, -1},
      {"p32-dostips-subsilver-quote-page8of8.html",
       {"akem8", "dbenham", "dbenham"},
       {"20180907 23:12:00", "20180908 07:25:00", "20180908 15:11:00"},
       {0, 0, 0}, nullptr, 108, 15, 105, 8, 8, -1},
      // The author only in the profile column, the time only in data-posttime.
      {"p32-emerald-milk-custom-date-only-author.html",
       {"MrKoronas", "lightpsycho", "lightpsycho"},
       {"20180406 13:52:07", "20180406 15:06:19", "20180406 15:08:19"},
       {0, 0, 0}, "say something", 3, 0, 0, 1, 1, -1},
      // No author marker; the time only in data-date; an empty pagination block.
      {"p32-pixelmator-custom-no-author-marker.html",
       {"Andrius", "Fish", "philwozza", "Andrius", "bbech", "Andrius", "Danny Sands", "JARROD", "perpetuity"},
       {"20200430 11:16:53", "20200530 00:40:20", "20200531 11:57:37", "20200601 11:55:35", "20200710 13:33:35",
        "20200710 13:48:17", "20200728 19:44:22", "20200810 12:43:52", "20200821 18:47:48"},
       {0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, -1, 0, 0, 0, 0, -1},
      // Italian long dates ("martedì 21 gennaio 2020, 14:24").
      {"p32-ubuntu-it-relight-it-sig-attach.html",
       {"Janvitus", "Janvitus", "Janvitus", "Janvitus", "Janvitus", "Janvitus"},
       {"20200121 14:24:00", "20200123 19:20:00", "20200128 12:16:00", "20200225 12:59:00", "20200311 01:32:00",
        "20200821 16:50:00"},
       {0, 0, 0, 0, 0, 0}, "Xubuntu 20.04", 6, 0, 0, 1, 1, -1},
      {"p33-nesdev-prosilver-dark-time-quote.html",
       {"EvtimDjerekarov", "Fiskbit", "EvtimDjerekarov", "Fiskbit"},
       {"20241112 10:43:23", "20241112 12:30:43", "20241113 10:42:32", "20241113 11:58:54"},
       {0, 0, 0, 0}, nullptr, 4, 0, 0, 1, 1, -1},
  };
  return pages;
}

TEST(BoardRealPages, EveryPostOfEveryPage) {
  if (fixturePages().empty()) GTEST_SKIP() << "fixture pages are absent";
  size_t total = 0;
  for (const RealPage& expected : realPages()) {
    SCOPED_TRACE(expected.file);
    const BoardPage page = readBoardPage(fixturePage(expected.file), contextFor());
    std::vector<std::string> authors, when;
    std::vector<size_t> codes;
    for (const BoardPost& p : page.posts) {
      authors.push_back(p.author);
      when.push_back(p.when.date.dtos() + " " + p.when.timeText());
      codes.push_back(p.codes.size());
      EXPECT_FALSE(p.title.empty());
      EXPECT_FALSE(p.body.empty());
      EXPECT_THAT(p.body, Not(HasSubstr("<"))) << p.id;
      EXPECT_THAT(p.body, Not(HasSubstr("  "))) << p.id;
      EXPECT_THAT(p.body, Not(HasSubstr("\t"))) << p.id;
      EXPECT_THAT(p.body, Not(HasSubstr(" \r\n"))) << p.id;
      if (expected.signature) {
        EXPECT_THAT(p.body, Not(HasSubstr(expected.signature))) << p.id;
      }
    }
    EXPECT_THAT(authors, ElementsAreArray(expected.authors));
    EXPECT_THAT(when, ElementsAreArray(expected.when));
    EXPECT_THAT(codes, ElementsAreArray(expected.codes));
    expectPaging(page.pagination, expected.posts, expected.perPage, expected.start, expected.page, expected.pages,
                 expected.next);
    total += page.posts.size();
  }
  EXPECT_EQ(total, 49u);
}

TEST(BoardRealPages, BodiesAreTheMessagesText) {
  if (fixturePages().empty()) GTEST_SKIP() << "fixture pages are absent";
  const BoardPage videolan = readBoardPage(fixturePage("p31-videolan-code-sig.html"), contextFor());
  ASSERT_EQ(videolan.posts.size(), 2u);
  EXPECT_EQ(videolan.posts[0].codes[0],
            "curl -s -u :password http://127.0.0.1:8080/requests/status.xml -o /tmp/status.xml");
  EXPECT_THAT(videolan.posts[0].body, HasSubstr("I am using this curl command\r\nit works fine from command line"));
  EXPECT_THAT(videolan.posts[0].body, Not(HasSubstr("Select all")));
  EXPECT_EQ(videolan.posts[1].body, "This is really not a good venue for shell script debug help.");

  const BoardPage dostips = readBoardPage(fixturePage("p32-dostips-subsilver-codebox.html"), contextFor());
  ASSERT_EQ(dostips.posts.size(), 2u);
  EXPECT_THAT(dostips.posts[0].codes[0], HasSubstr("findstr \"ERROR\" >&2 &&"));
  EXPECT_EQ(dostips.posts[1].body,
            "I've updated the original post to version 2.1\r\n\r\nThe only change is some minor redesign of the exit "
            "process to ensure that temp files are \"always\" deleted, even if there is an error.\r\n\r\n\r\nDave Benham");

  // The inline attachments of a guest's view: flagged, not in the body.
  const BoardPage ubuntu = readBoardPage(fixturePage("p32-ubuntu-it-relight-it-sig-attach.html"), contextFor());
  ASSERT_EQ(ubuntu.posts.size(), 6u);
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(ubuntu.posts[k].attachments.attachment, k == 3 || k == 4) << k;
  EXPECT_THAT(ubuntu.posts[3].body, Not(HasSubstr("Schermata")));

  // The title of the first post of a page is its subject, even where the
  // style comments the heading's link out.
  const BoardPage emerald = readBoardPage(fixturePage("p32-emerald-milk-custom-date-only-author.html"), contextFor());
  EXPECT_EQ(emerald.posts[0].title, "Advanced Specialization Program");
}

// Where the marker rules read every post of a page, the reader gives the
// same posts (see sameAsMarkerRules).
TEST(BoardRealPages, SameAsTheMarkerRulesWhereTheyReadEveryPost) {
  const auto pages = fixturePages();
  if (pages.empty()) GTEST_SKIP() << "fixture pages are absent";
  const DialectUrls dialects;
  std::vector<std::string> compared;
  for (const char* url : DialectUrls::kUrls)
    for (const auto& [name, bytes] : pages)
      if (sameAsMarkerRules(bytes, url)) compared.push_back(std::string(url) + " " + name);
  // The 3.3 page in the default dialect and in the month-name dialect.
  EXPECT_THAT(compared, ::testing::UnorderedElementsAre(HasSubstr("forums.example.org/viewtopic.php p33-nesdev"),
                                                        HasSubstr("dialect-a.example/viewtopic.php p33-nesdev")));
}

}  // namespace
}  // namespace postkeep::fetch
