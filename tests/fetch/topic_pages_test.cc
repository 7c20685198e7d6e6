/*
 * Tests three things: building topic and page URLs from the working forum's URL and sign, reading
 * the post count a topic page announces in its first pagination block, and the run clock's
 * progress bar position and time-left text.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "fetch/run_clock.h"
#include "fetch/topic_pages.h"

namespace postkeep::fetch {
namespace {

TEST(TopicPages, UrlsAreForumUrlSignAndNumber) {
  // The settings are global, so they are saved here and restored at the end for the tests that
  // follow.
  core::Settings saved = core::settings();
  core::settings().CWORKURL = "https://board.example/viewtopic.php";
  core::settings().CWORKSIGN = "?f=2&t=";
  EXPECT_EQ(topicUrl(4711), "https://board.example/viewtopic.php?f=2&t=4711");
  EXPECT_EQ(topicPageUrl(4711, 20), "https://board.example/viewtopic.php?f=2&t=4711&start=20");
  core::settings() = saved;
}

TEST(TopicPages, AnnouncedPostsHintReadsTheFirstPaginationBlock) {
  struct Case {
    const char* page;
    int64_t posts;
  } cases[] = {
      {"<title>T</title><div class=\"pagination\">\n\t\t\t25 posts &bull; Page 1</div>", 25},
      {"<title>T</title><div class=\"pagination\">1 post</div><div class=\"pagination\">9 posts</div>", 1},
      {"<title>T</title><p>no pagination</p>", 0},
      {"<title>T</title><div class=\"pagination\">25 posts", 0},  // no closing </div>
      {"<title>T</title><div class=\"pagination\">Page 1 of 3</div>", 0},
      {"<div class=\"pagination\">12 posts</div>", 12},  // no title element
  };
  // Only the first pagination block counts. It yields a number only when it is closed and starts
  // with one; any other case gives 0.
  for (const auto& c : cases) EXPECT_EQ(announcedPostsHint(c.page), c.posts) << c.page;
}

TEST(RunClock, ProgressPositionStaysWithinTheBar) {
  // The position is a percentage kept between 1 and 100, and a total of 0 counts as complete.
  EXPECT_EQ(progressPosition(0, 250), 1);
  EXPECT_EQ(progressPosition(125, 250), 50);
  EXPECT_EQ(progressPosition(250, 250), 100);
  EXPECT_EQ(progressPosition(300, 250), 100);
  EXPECT_EQ(progressPosition(3, 0), 100);
}

TEST(RunClock, TimeLeftOfNothingLeftIsZero) {
  // When either count is 0, the text shows zero time left.
  EXPECT_EQ(timeLeftText(secondsSinceMidnight(), 10, 0), "Time left : 00:00:00");
  EXPECT_EQ(timeLeftText(secondsSinceMidnight(), 0, 50), "Time left : 00:00:00");
}

}  // namespace
}  // namespace postkeep::fetch
