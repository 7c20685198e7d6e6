/*
 * Runs the import-page command of the CLI against topic pages built in the test and reads the
 * stored posts back from FORUM.DBF. Each test gets a fresh folder with the forum list and sign
 * table. run prefixes the folder and command, and page builds a page of numbered posts. The tests
 * cover the per-page counts printed, repeat and --renew imports, argument and forum errors, and
 * limits on page size and topic number.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/cli.h"
#include "core/schemas.h"
#include "xbase/table.h"

namespace postkeep::app {
namespace {

namespace fs = std::filesystem;

// A program folder with the forum list and the sign table, as after a start.
class ImportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    home = fs::temp_directory_path() / ("postkeep-import-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(home);
    const fs::path saved = fs::current_path();
    // The working folder is switched to home only while the two tables are created, then restored.
    fs::current_path(home);
    core::CREATEFORUMDBF((home / "FORUMDIR.DBF").string());
    core::CREATESTRIPHTML((home / "HTMLSIGN.DBF").string());
    fs::current_path(saved);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path file = home / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home.string(), "import-page"});
    out.str({});
    err.str({});
    return runCli(args, out, err);
  }

  // A topic page; the first page has the heading of the opening post.
  static std::string page(int posts, const std::string& hour, bool first = true) {
    // The post count shown in the pagination block is the number of posts the page holds.
    std::string s = "<title>Topic</title><div class=\"pagination\">\n" + std::to_string(posts) + " posts</div>";
    if (first) s += "<h3 class=\"first\"><a href=\"#p1\">Opening</a></h3>";
    // Post i gets author user<i>, the date 2024-05-0<i> at the given hour, and a body whose <br />
    // the import turns into CR LF. The day stays valid only for i up to 9.
    for (int i = 1; i <= posts; ++i)
      s += "<div id=\"p" + std::to_string(i) + "\"><dl class=\"postprofile\" id=\"profile" + std::to_string(i) +
           "\"></dl><p class=\"author\"><strong><a href=\"#\">user" + std::to_string(i) +
           "</a></strong> <time datetime=\"2024-05-0" + std::to_string(i) + "T" + hour +
           ":00:00+00:00\">x</time></p><div class=\"content\">body " + std::to_string(i) + "<br />end</div>";
    return s + "<div id=\"footer\"></div>";
  }

  fs::path home;
  std::ostringstream out, err;
};

TEST_F(ImportPage, StoresThePostsOfEveryPageAndPrintsTheCounts) {
  const std::string first = write("T0000005.HTML", page(2, "10"));
  const std::string second = write("second.html", page(3, "11", false));
  ASSERT_EQ(run({"--forum", "hmg", "--topic", "5", first, second}), 0) << err.str();
  // One count per page file, in the order given: 2 for the first and 3 for the second.
  EXPECT_EQ(out.str(), "2\n3\n");

  auto table = xbase::Table::open(home / "FORUM.DBF", xbase::OpenMode::Exclusive);
  ASSERT_EQ(table->recCount(), 5u);
  // An empty order walks records in their physical order, so goTo(1) is the first post stored.
  table->setOrder("");
  table->goTo(1);
  EXPECT_EQ(table->getString("AUTHOR"), "user1");
  // The body runs into the next post up to its profile box.
  EXPECT_EQ(table->getString("BODY"), "body 1\r\nend\r\n<div id=\"p2\">");
  EXPECT_EQ(table->getString("TTIME"), "10:00:00");
  // The first post takes its topic from the heading; the posts after it get "Re: " plus the page
  // title.
  EXPECT_EQ(table->getString("TOPIC"), "Opening");
  EXPECT_EQ(table->getNumber("NOOFMSG"), 1);
  table->goTo(5);
  EXPECT_EQ(table->getString("TOPIC"), "Re: Topic");
  EXPECT_EQ(table->getNumber("NOOFMSG"), 5);  // the running number goes on over the pages of a run
  EXPECT_EQ(table->getNumber("TOPICNO"), 5);
  table->close();

  // The same pages again: every post is stored already.
  ASSERT_EQ(run({"--forum", "hmg", "--topic", "5", first, second}), 0) << err.str();
  EXPECT_EQ(out.str(), "2\n3\n");
  EXPECT_EQ(xbase::Table::open(home / "FORUM.DBF", xbase::OpenMode::Exclusive)->recCount(), 5u);
}

TEST_F(ImportPage, RenewalUpdatesStoredPosts) {
  const std::string file = write("p.html", page(1, "10"));
  ASSERT_EQ(run({"--forum", "HMG", "--topic", "7", file}), 0) << err.str();
  std::string changed = page(1, "10");
  changed.replace(changed.find("body 1"), 6, "body one");
  write("p.html", changed);
  ASSERT_EQ(run({"--forum", "HMG", "--topic", "7", "--renew", file}), 0) << err.str();
  auto table = xbase::Table::open(home / "FORUM.DBF", xbase::OpenMode::Exclusive);
  ASSERT_EQ(table->recCount(), 1u);
  table->goTo(1);
  // With a single post, the body ends at the footer, unlike post 1 of two above, which runs into
  // post 2.
  EXPECT_EQ(table->getString("BODY"), "body one\r\nend");
}

TEST_F(ImportPage, WrongForumOrArgumentsAreErrors) {
  const std::string file = write("p.html", page(1, "10"));
  // An unknown forum exits with 1, while a missing --forum, a non-numeric topic or no page files
  // exit with 2.
  EXPECT_EQ(run({"--forum", "no such forum", "--topic", "7", file}), 1);
  EXPECT_THAT(err.str(), ::testing::HasSubstr("no forum matches"));
  EXPECT_EQ(run({"--topic", "7", file}), 2);
  EXPECT_EQ(run({"--forum", "HMG", "--topic", "x7", file}), 2);
  EXPECT_EQ(run({"--forum", "HMG", "--topic", "7"}), 2);
  // The check holds whether FORUM.DBF was never made, is empty, or has no records.
  EXPECT_FALSE(fs::exists(home / "FORUM.DBF") && fs::file_size(home / "FORUM.DBF") > 0 &&
               xbase::Table::open(home / "FORUM.DBF", xbase::OpenMode::Exclusive)->recCount() > 0);
}

// A page file above the 64 MiB a download takes is refused before anything
// is read; a topic number the post table cannot hold as well.
TEST_F(ImportPage, OversizedPagesAndTopicNumbersAreRefused) {
  const std::string small = write("p.html", page(1, "10"));
  const std::string huge = write("huge.html", "");
  // resize_file makes the page 64 * 1024 * 1024 + 1 = 67108865 bytes, one past the limit, without
  // writing its content.
  fs::resize_file(huge, 64u * 1024u * 1024u + 1u);
  EXPECT_EQ(run({"--forum", "HMG", "--topic", "7", small, huge}), 1);
  EXPECT_THAT(err.str(), ::testing::HasSubstr(huge + " has 67108865 bytes; a topic page may have at most 64 MiB"));
  // The small page comes first but nothing is stored, so every size is checked before any page is
  // imported.
  EXPECT_FALSE(fs::exists(home / "FORUM.DBF")) << "nothing was opened";
  EXPECT_EQ(run({"--forum", "HMG", "--topic", "12345678901", small}), 1);
  EXPECT_THAT(err.str(), ::testing::HasSubstr("topic 12345678901 does not fit the post table's TOPICNO field"));
  // 4294967295 fits TOPICNO and is imported, printing its one post.
  EXPECT_EQ(run({"--forum", "HMG", "--topic", "4294967295", small}), 0) << err.str();
  EXPECT_EQ(out.str(), "1\n");
}

TEST_F(ImportPage, MissingPageFileCountsZero) {
  // A page file that does not exist is counted as 0 posts, not treated as an error.
  ASSERT_EQ(run({"--forum", "HMG", "--topic", "7", (home / "absent.html").string()}), 0) << err.str();
  EXPECT_EQ(out.str(), "0\n");
}

}  // namespace
}  // namespace postkeep::app
