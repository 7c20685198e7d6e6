// Generated phpBB topic pages in the prosilver layout, the same for the same
// topic every time: several pages per topic, quotes, code boxes, image and
// file attachments, signatures and <time datetime="..."> dates. Served by the
// sample forum and used by tests that need the page behind a URL.
#pragma once

#include <string>

namespace postkeep::tools {

// How the pages print post dates.
enum class SampleDates {
  Seconds,  // <time datetime="2010-01-02T08:56:07+00:00"> (phpBB 3.1 and later)
  Minutes,  // "&raquo; Sat Jan 02, 2010 8:56 am" to the minute (phpBB 3.0, read in dialect A)
  None,     // no date at all
};

struct SampleBoard {
  std::string name = "Sample Board";
  // Every topic whose number is a multiple of this does not exist (0: all exist).
  int missing_every = 53;
  // Posts of a topic: 1 to max_posts, spread over the topics.
  int max_posts = 30;
  // Later states of the board: every topic has this many more posts, and its
  // titles and bodies say they were edited.
  int revision = 0;
  SampleDates dates = SampleDates::Seconds;
  // Posts come in runs of this many, each by the next author of the list,
  // that share one time: the same second, or with Minutes the same minute.
  int burst = 1;
  // The post count the pagination blocks announce instead of the real one
  // (empty: the real one).
  std::string announce;
  // A board whose topics are spread thinly over a wide range of numbers: only
  // topic 1 and the topics t with t % sparse_every of 0 or sparse_every - 1
  // exist (0: every topic).
  int sparse_every = 0;
};

// Posts of the topic (0 when it does not exist).
int samplePostCount(const SampleBoard& board, int topic);
// The page of the topic that begins with post `start` (0, 10, 20, ...): ten
// posts at most; a start past the last post gives the last page, as phpBB
// does. A topic that does not exist gives phpBB's message page.
std::string sampleTopicPage(const SampleBoard& board, int topic, int start);
// A page that is no phpBB topic page at all.
std::string sampleForeignPage();

}  // namespace postkeep::tools
