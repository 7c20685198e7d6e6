// Generated phpBB topic pages in the prosilver layout, the same for the same
// topic every time: several pages per topic, quotes, code boxes, image and
// file attachments, signatures and <time datetime="..."> dates. Served by the
// sample forum and used by tests that need the page behind a URL.
#pragma once

#include <string>

namespace postkeep::tools {

struct SampleBoard {
  std::string name = "Sample Board";
  // Every topic whose number is a multiple of this does not exist (0: all exist).
  int missing_every = 53;
  // Posts of a topic: 1 to max_posts, spread over the topics.
  int max_posts = 30;
  // Later states of the board: every topic has this many more posts, and its
  // titles and bodies say they were edited.
  int revision = 0;
};

// Posts of the topic (0 when it does not exist).
int samplePostCount(const SampleBoard& board, int topic);
// The page of the topic that begins with post `start` (0, 10, 20, ...): ten
// posts at most. A topic that does not exist gives phpBB's message page.
std::string sampleTopicPage(const SampleBoard& board, int topic, int start);
// A page that is no phpBB topic page at all.
std::string sampleForeignPage();

}  // namespace postkeep::tools
