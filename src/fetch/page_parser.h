// The topic page parser: cuts the posts out of one downloaded phpBB topic
// page by fixed marker texts of the page layout (no document tree) and hands
// each post to the post store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fetch/post_store.h"

namespace postkeep::fetch {

// Forum dialects, recognised by fragments of the lower-cased forum URL. A URL
// may match several; the title looks at A before C, the date at A before B.
struct Dialects {
  bool a = false;
  bool b = false;
  bool c = false;
};
// Fragments from the program configuration; an empty fragment never matches.
Dialects dialectsOf(std::string_view forumUrl);

// What the walk of one topic's pages has met, kept from its first page to its
// last: every post by its board id ("p12345"; without one, by its page text),
// and how many different posts carried each DUPECHECK key and author.
class TopicWalk {
 public:
  // A page begins: its counts start at 0.
  void startPage();
  // A post of the page: 0 when an earlier page of the topic brought it
  // already, else its occurrence among the topic's posts with this key and
  // author (1 for the first).
  int meet(const std::string& identity, const std::string& keyAndAuthor);
  // Posts of the page, and those of them that no earlier page brought.
  int postsOnPage() const { return postsOnPage_; }
  int newOnPage() const { return newOnPage_; }

  // The topic's pages as the any-board reader reads them from the page's own
  // pagination (the marker rules leave `read` false and step by 10): the
  // caller sets where the page was asked for, the parse the rest.
  struct Paging {
    int64_t start = 0;              // the page's "&start=" as asked for
    bool read = false;              // the page's pagination was read
    std::optional<int64_t> next;    // where the next page starts; none: the last page
    std::vector<int64_t> later;     // the later pages' starts, as the page names them
  };
  Paging paging;

 private:
  std::unordered_map<std::string, int> met_;       // identity -> occurrence
  std::unordered_map<std::string, int> carriers_;  // key and author -> posts met
  int postsOnPage_ = 0;
  int newOnPage_ = 0;
};

// Parses the page file of topic `topicNo` (bytes as served; a missing file is
// an empty page) and stores its posts in the post table FORUM, whose order
// DUPECHECK must be active. In renewal mode stored posts are refreshed instead
// of skipped. Returns the post count announced in the page's first
// pagination block, or 0.
//
// Every post walked takes the next running number (nextRunningNumber), also
// one stored already, so that a topic fetched again numbers as the first time.
// `walk` carries what the earlier pages of the topic brought: a post met
// again (a page repeated) is passed over. Without it the page is a walk of
// its own.
int STRIPHTMLCODE(const std::string& file, int64_t topicNo, bool renew = false, TopicWalk* walk = nullptr);

// The same for page bytes already in memory, posts going to `sink`.
int parsePage(std::string_view page, int64_t topicNo, bool renew, PostSink& sink, TopicWalk* walk = nullptr);

}  // namespace postkeep::fetch
