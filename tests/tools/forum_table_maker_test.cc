// The generated post table for benchmarks: the program's schema and tags,
// and posts as the download stores them.
#include "tools/forum_table_maker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "core/schemas.h"
#include "fetch/post_store.h"
#include "xbase/table.h"

namespace postkeep::tools {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh temporary directory, removed with everything in it after the test.
class ForumTableMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X characters in place, so the pattern must be a writable
    // string; a null return stops the test before dir_ is set.
    std::string pattern = (fs::temp_directory_path() / "pk_maker_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ForumTableMakerTest, PostsLookLikeAMirroredBoard) {
  ForumTableOptions options;
  options.posts = 3000;
  options.seed = 7;
  ForumTableReport report = makeForumTable(dir_, options);
  // A second call into a directory that already holds a table must throw rather than overwrite it.
  EXPECT_THROW(makeForumTable(dir_, options), std::runtime_error);  // never over an existing table

  auto t = xbase::Table::open(dir_ / "FORUM.DBF", xbase::OpenMode::Exclusive);
  ASSERT_EQ(t->fields().size(), core::forumFields().size());
  for (size_t i = 0; i < t->fields().size(); ++i) EXPECT_EQ(t->fields()[i].name, core::forumFields()[i].name);
  std::vector<xbase::TagInfo> tags = t->tags();
  ASSERT_EQ(tags.size(), core::forumTags().size());
  for (size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(tags[i].name, core::forumTags()[i].name);
    EXPECT_EQ(tags[i].expression, core::forumTags()[i].expression);
    EXPECT_EQ(tags[i].unique, core::forumTags()[i].unique);
  }
  // The test expects checkIndex to report nothing for a freshly made table.
  EXPECT_TRUE(t->checkIndex().empty());
  ASSERT_EQ(t->recCount(), 3000u);

  // The author pool must contain the empty author, a 40-character name and a name with a byte of
  // 0x80 or above, so the table covers each of these cases.
  const std::set<std::string> known(forumTableAuthors().begin(), forumTableAuthors().end());
  EXPECT_TRUE(known.count(""));
  EXPECT_TRUE(std::any_of(known.begin(), known.end(), [](const std::string& a) { return a.size() == 40; }));
  EXPECT_TRUE(std::any_of(known.begin(), known.end(), [](const std::string& a) {
    return std::any_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  }));

  // posts_in_topic keeps the last running number seen for each topic, and last_time holds the
  // previous record's date text followed by its time.
  std::map<int, int> posts_in_topic;
  std::set<std::string> authors;
  // first_year starts at 9999 and last_year at 0, so the first record sets both.
  int last_topic = 0, with_code = 0, first_year = 9999, last_year = 0;
  std::string first_title, last_time;
  for (t->goTop(); !t->eof(); t->skip(1)) {
    SCOPED_TRACE(t->recNo());
    const int topic = static_cast<int>(std::lround(t->getNumber("TOPICNO")));
    const int n = static_cast<int>(std::lround(t->getNumber("NOOFMSG")));
    EXPECT_GE(topic, last_topic);  // topics ascending, posts in download order
    // A repeated topic must continue its count, for example 3 after 2; a new topic starts again at
    // 1.
    EXPECT_EQ(n, topic == last_topic ? posts_in_topic[topic] + 1 : 1);
    posts_in_topic[topic] = n;
    const std::string date = t->getDate("TDATE").dtos(), time = t->getString("TTIME");
    ASSERT_EQ(time.size(), 8u);
    if (n == 1) {
      first_title = t->getString("TOPIC");
    } else {
      // Replies carry "Re: " plus the topic's first title, cut to 65 characters; a 63-character
      // title gives 67 characters and loses its last two.
      EXPECT_EQ(t->getString("TOPIC"), ("Re: " + first_title).substr(0, 65));
      // Only replies are compared, because a topic's first post may be older than the previous
      // topic's last reply; the time is asserted to be 8 characters so the strings compare in
      // order.
      EXPECT_GE(date + time, last_time);  // a reply comes after the post before it
    }
    last_time = date + time;
    first_year = std::min(first_year, t->getDate("TDATE").year);
    last_year = std::max(last_year, t->getDate("TDATE").year);
    last_topic = topic;
    EXPECT_EQ(t->getString("LINK"), options.forum_url + "?t=" + std::to_string(topic));
    const std::string body = t->getString("BODY");
    EXPECT_GE(body.size(), 1000u);
    EXPECT_LE(body.size(), 4200u);
    const fetch::AttachmentFlags flags = fetch::attachmentFlags(body);
    // The INFO fields must agree with what attachmentFlags finds in the body.
    EXPECT_EQ(t->getString("INFO1"), flags.image ? "Have Image" : "");
    EXPECT_EQ(t->getString("INFO2"), flags.attachment ? "Have Attachment" : "");
    if (!t->getString("CODE").empty()) {
      ++with_code;
      // Every post with code must hold a run of 80 asterisks.
      EXPECT_NE(t->view("CODE").find(std::string(80, '*')), std::string::npos);
    }
    EXPECT_TRUE(known.count(t->getString("AUTHOR"))) << t->getString("AUTHOR");
    authors.insert(t->getString("AUTHOR"));
  }
  EXPECT_EQ(posts_in_topic.size(), report.topics);
  for (const auto& [topic, count] : posts_in_topic) {
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 30);
  }
  // At least one topic must exceed 15 posts, so the generator does make long topics within the
  // 30-post limit.
  EXPECT_GT(std::max_element(posts_in_topic.begin(), posts_in_topic.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; })
                ->second,
            15);
  // 3000 posts at one in ten gives about 300, and the margin of 75 leaves room for chance.
  EXPECT_NEAR(with_code, 300, 75);  // one post in ten
  EXPECT_GE(last_year - first_year, 10);
  // More than half of the author pool must actually appear in the table.
  EXPECT_GT(authors.size(), forumTableAuthors().size() / 2);
}

}  // namespace
}  // namespace postkeep::tools
