/*
 * Tests how a parsed post is written into the post table opened under the alias FORUM. Covered are
 * the fields of a new record, the running post number and status line that persist across calls,
 * and the rule that a stored post is left alone unless renewal is asked. Also covered are how
 * posts of one topic and time are told apart and the attachment flags read from the body. The
 * fixture resets the store state and opens a fresh table in a scratch folder before each test.
 * rows() then reads that table back in physical order for the checks.
 */
#include "fetch/post_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "fetch/parser_state.h"
#include "parser_support.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAre;

// Expected dates are built from year, month and day.
xbase::Date ymd(int y, int m, int d) { return xbase::Date::fromYmd(y, m, d); }

// A copy of one record's fields, with numbers as int and the date as its raw stored text.
struct Row {
  int topicNo, number;
  std::string date, time, author, info1, info2, topic, link, code, body;
};

// Every record of the post table in physical order.
std::vector<Row> rows() {
  // Record numbers run from 1 to recCount; goTo selects each record before its fields are read.
  xbase::Table& t = *xbase::workAreas().byAlias("FORUM");
  std::vector<Row> out;
  for (uint32_t r = 1; r <= t.recCount(); ++r) {
    t.goTo(r);
    out.push_back({static_cast<int>(t.getNumber("TOPICNO")), static_cast<int>(t.getNumber("NOOFMSG")),
                   t.getRaw("TDATE"), t.getString("TTIME"), t.getString("AUTHOR"), t.getString("INFO1"),
                   t.getString("INFO2"), t.getString("TOPIC"), t.getString("LINK"), t.getString("CODE"),
                   t.getString("BODY")});
  }
  return out;
}

// Checks well-formed UTF-8 by lead-byte length and continuation bytes; used to show that a cut
// title does not end inside a character.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4;
    // any other lead byte is invalid and yields 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence that would run past the end of the string is invalid as well.
    if (len == 0 || i + len > s.size()) return false;
    // Each following byte of a sequence must have the form 10xxxxxx.
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

class PostStore : public ::testing::Test {
 protected:
  // Each test starts from reset store state with debug output off and a freshly opened table in
  // its own scratch folder, so no title, number or record is left over from another test.
  void SetUp() override {
    resetStoreState();
    core::settings().LDEBUG = false;
    openPostTableForDownload(scratch.folder());
  }

  // Wraps DOENDMSG with the fixed forum address; renew defaults to false, so a post already stored
  // is not changed.
  void store(int64_t topic, const std::string& author, const std::string& body, xbase::Date date,
             const std::string& title, std::vector<std::string> codes, const std::string& time, bool renew = false) {
    DOENDMSG(kUrl, topic, author, body, date, title, codes, time, renew);
  }

  // The base address each stored link is built from, with the topic number appended.
  static constexpr const char* kUrl = "https://board.example.org/viewtopic.php";
  // Holds the table files for one test.
  ScratchFolder scratch;
  // Collects the status lines shown while posts are stored.
  ScreenRecorder screen;
};

TEST_F(PostStore, AppendsANewPostWithItsFields) {
  // Trailing blanks of the body are trimmed. Each code piece is followed by a blank line, a line
  // of 80 stars and a line break, all with CR LF endings.
  store(42, "alice", "Hello  ", ymd(2024, 11, 12), "First", {"int a;", "b();"}, "10:43:23");
  const auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].topicNo, 42);
  EXPECT_EQ(r[0].number, 1);
  // The date is stored raw as YYYYMMDD.
  EXPECT_EQ(r[0].date, "20241112");
  EXPECT_EQ(r[0].time, "10:43:23");
  EXPECT_EQ(r[0].author, "alice");
  EXPECT_EQ(r[0].topic, "First");
  EXPECT_EQ(r[0].link, "https://board.example.org/viewtopic.php?t=42");
  const std::string stars(80, '*');
  EXPECT_EQ(r[0].code, "int a;\r\n\r\n" + stars + "\r\nb();\r\n\r\n" + stars + "\r\n");
  EXPECT_EQ(r[0].body, "Hello");
  // A body without attachment markup leaves both info fields empty.
  EXPECT_EQ(r[0].info1, "");
  EXPECT_EQ(r[0].info2, "");
  // The status line shows the author, a blank and the title.
  EXPECT_THAT(screen.status, ElementsAre("alice First"));
}

TEST_F(PostStore, EmptyDateAndTimeAndTheThreadSignOfTheForum) {
  // A thread sign of ?&t= in the settings still gives a link ending in ?t= and the topic.
  core::settings().CWORKSIGN = "?&t=";
  store(7, "bob", "b", xbase::Date{}, "T", {}, "");
  const auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  // An empty date is stored as eight blanks and an empty time as 00:00:00; no code pieces give an
  // empty code field.
  EXPECT_EQ(r[0].date, "        ");
  EXPECT_EQ(r[0].time, "00:00:00");
  EXPECT_EQ(r[0].code, "");
  EXPECT_EQ(r[0].link, "https://board.example.org/viewtopic.php?t=7");
  // A probe with only the topic and author set finds the stored record, record 1, through
  // storedRecords.
  Post probe;
  probe.topicNo = 7;
  probe.author = "bob";
  EXPECT_THAT(storedRecords(*xbase::workAreas().byAlias("FORUM"), probe), ElementsAre(1u));
}

TEST_F(PostStore, RunningNumberAndStatusLineLastForTheWholeRun) {
  // Six posts over three topic numbers; the expected numbers show the count is not keyed to the
  // topic number alone, since topic 3 goes on from topic 2's count.
  store(1, "alice", "x", ymd(2024, 1, 1), "Topic one", {}, "01:00:00");
  store(1, "bob", "x", ymd(2024, 1, 1), "Re: Topic one", {}, "02:00:00");
  store(1, "carol", "x", ymd(2024, 1, 1), "Re: Topic one", {}, "03:00:00");
  store(1, "dave", "x", ymd(2024, 1, 1), "Topic one - Page 2", {}, "04:00:00");
  store(2, "erin", "x", ymd(2024, 1, 2), "Topic two", {}, "01:00:00");
  store(3, "frank", "x", ymd(2024, 1, 3), "Re: Topic two", {}, "01:00:00");  // counts on
  const auto r = rows();
  ASSERT_EQ(r.size(), 6u);
  std::vector<int> numbers;
  for (const Row& row : r) numbers.push_back(row.number);
  EXPECT_THAT(numbers, ElementsAre(1, 2, 3, 4, 1, 2));
  // The status line changes with a title that does not begin the remembered one.
  EXPECT_THAT(screen.status, ElementsAre("alice Topic one", "bob Re: Topic one", "erin Topic two", "frank Re: Topic two"));
  // After the last call the run state still holds the last title and number.
  EXPECT_EQ(storeState().rememberedTitle, "Re: Topic two");
  EXPECT_EQ(storeState().runningPostNo, 2);
}

TEST_F(PostStore, StoredPostIsLeftAloneAndRenewedOnlyInTitleCodeAndBody) {
  // The first body carries an image box, so this record gets its image flag when it is created.
  store(5, "alice", "old body <dl class=\"file\"><dt class=\"attach-image\">", ymd(2024, 3, 4), "Old", {"old"}, "05:06:07");
  // Without renewal, a post with the same identity is skipped and the old body stays.
  store(5, "alice", "new body", ymd(2024, 3, 4), "New", {}, "05:06:07");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].body, "old body <dl class=\"file\"><dt class=\"attach-image\">");

  // With renewal only title, code and body change; the author, number, time and the image flag set
  // at creation stay, although the new body has no image box.
  store(5, "alice", "renewed", ymd(2024, 3, 4), "Renewed", {"new code"}, "05:06:07", true);
  const auto r = rows();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].topic, "Renewed");
  EXPECT_EQ(r[0].body, "renewed");
  EXPECT_EQ(r[0].code, "new code\r\n\r\n" + std::string(80, '*') + "\r\n");
  EXPECT_EQ(r[0].author, "alice");
  EXPECT_EQ(r[0].number, 1);
  EXPECT_EQ(r[0].info1, "Have Image");
  EXPECT_EQ(r[0].time, "05:06:07");
}

// Posts of one topic and time are told apart by their authors; an author's
// posts of one time by their occurrence, and in a renewal by position.
TEST_F(PostStore, PostsOfOneTimeAreToldApartByAuthorOccurrenceAndPosition) {
  // Builds a Post directly, all of topic 8 at one time, so only author, body, number, occurrence
  // and the renew flag differ.
  auto post = [](const char* author, const char* body, int64_t number, int occurrence, bool renew) {
    Post p{kUrl, 8, author, body, ymd(2024, 5, 6), "Re: T", {}, "07:08:09", renew, number, occurrence, {}};
    return p;
  };
  ForumStore forum;
  // The fourth post repeats alice's first by number and occurrence, so isStored finds it and it is
  // not stored again.
  for (const Post& p : {post("alice", "a1", 2, 1, false), post("bob", "b1", 3, 1, false),
                        post("alice", "a2", 4, 2, false), post("alice", "a1 again", 2, 1, false)})
    if (!forum.isStored(p)) forum.store(p);
  auto bodies = [] {
    std::vector<std::string> out;
    for (const Row& r : rows()) out.push_back(r.author + ":" + std::to_string(r.number) + ":" + r.body);
    return out;
  };
  EXPECT_THAT(bodies(), ElementsAre("alice:2:a1", "bob:3:b1", "alice:4:a2"));
  // A renewal finds alice's second post by its position, whatever its occurrence.
  forum.store(post("alice", "a2 renewed", 4, 1, true));
  // Occurrence 2 with number 2 still renews the first record, since its position matches that
  // record.
  forum.store(post("alice", "a1 renewed", 2, 2, true));
  EXPECT_THAT(bodies(), ElementsAre("alice:2:a1 renewed", "bob:3:b1", "alice:4:a2 renewed"));
  // Positions that match none: the occurrence decides; one more is a new post.
  forum.store(post("alice", "a2 third", 9, 2, true));
  // Occurrence 3 has no record yet, so even in renewal mode it is appended with its number 5.
  forum.store(post("alice", "a3", 5, 3, true));
  EXPECT_THAT(bodies(), ElementsAre("alice:2:a1 renewed", "bob:3:b1", "alice:4:a2 third", "alice:5:a3"));
}

TEST_F(PostStore, TopicsAboveTheKeyWidthAreToldApartByTheirNumber) {
  // Both keys read "*****2024010203:04:05".
  store(100000, "alice", "first topic", ymd(2024, 1, 2), "A", {}, "03:04:05");
  // The key equals that of topic 100000, yet a new record is added, because the stored topic
  // number differs.
  store(123456, "bob", "second topic", ymd(2024, 1, 2), "B", {}, "03:04:05");
  // A repeat of topic 123456 is found stored and skipped.
  store(123456, "bob", "second topic again", ymd(2024, 1, 2), "B", {}, "03:04:05");
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].topicNo, 123456);
  EXPECT_EQ(r[1].body, "second topic");
  // The renewal updates the post of its own topic.
  store(123456, "bob", "renewed second", ymd(2024, 1, 2), "B2", {}, "03:04:05", true);
  store(100000, "alice", "renewed first", ymd(2024, 1, 2), "A2", {}, "03:04:05", true);
  r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].body, "renewed first");
  EXPECT_EQ(r[0].topic, "A2");
  EXPECT_EQ(r[1].body, "renewed second");
  EXPECT_EQ(r[1].topic, "B2");
}

TEST_F(PostStore, LongTitleIsCutWithoutSplittingACharacter) {
  // The title grows in 4-byte steps from the 4-byte prefix to exactly 100 bytes.
  std::string title = "Re: ";
  while (title.size() < 100) title += "\xD0\xA0\xC3\xA0";  // "Р" and "à", two bytes each
  store(9, "alice", "b", ymd(2024, 1, 1), title, {}, "01:00:00");
  const std::string stored = rows()[0].topic;
  // Byte 65 is the first half of a character: the cut keeps 64 bytes.
  EXPECT_EQ(stored.size(), 64u);
  EXPECT_TRUE(validUtf8(stored));
  // The stored title is a prefix of the given one.
  EXPECT_EQ(title.compare(0, stored.size(), stored), 0);
}

// attachmentFlags needs no table: it reads the image and attachment flags from the body markup
// alone.
TEST(AttachmentFlags, FollowTheFileBoxesOfTheBody) {
  const std::string file = "<dl class=\"file\">";
  const std::string image = "<dt class=\"attach-image\">";
  const std::string other = "<dt><span class=\"x\">";
  auto flags = [](const std::string& body) {
    AttachmentFlags f = attachmentFlags(body);
    return std::make_pair(f.image, f.attachment);
  };
  // Entries without a file box before them count for nothing.
  EXPECT_EQ(flags("no attachments " + image + other), std::make_pair(false, false));
  // An image entry after a file box sets the image flag; a further file box with a plain entry
  // sets the attachment flag.
  EXPECT_EQ(flags(file + image + "a" + file + other), std::make_pair(true, true));
  // File first, image after it: the search from the first box finds the image.
  EXPECT_EQ(flags(file + other + "a" + file + image), std::make_pair(true, false));
  // A file box with a non-image entry sets only the attachment flag.
  EXPECT_EQ(flags(file + other), std::make_pair(false, true));
  // An image entry before any file box is not counted, and a file box with nothing after it sets
  // nothing.
  EXPECT_EQ(flags(image + file), std::make_pair(false, false));
}

TEST_F(PostStore, AttachmentFlagsAreWrittenToNewPosts) {
  // One image box and one file box in the same new post set both info fields.
  store(3, "a", "<dl class=\"file\"><dt class=\"attach-image\">i</dl><dl class=\"file\"><dt><span class=\"f\">",
        ymd(2024, 1, 1), "T", {}, "01:00:00");
  EXPECT_EQ(rows()[0].info1, "Have Image");
  EXPECT_EQ(rows()[0].info2, "Have Attachment");
}

}  // namespace
}  // namespace postkeep::fetch
