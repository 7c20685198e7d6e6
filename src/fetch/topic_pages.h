// One topic fetched and parsed page by page: the first page, then while the
// pages announce more posts than fetched so far, the page that starts after
// them ("&start=" and a multiple of 10: the board shows 10 posts a page).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/page_source.h"

namespace postkeep::fetch {

// CWORKURL + CWORKSIGN + the topic number.
std::string topicUrl(int64_t topicNo);
// The topic URL + "&start=" + the posts before the page.
std::string topicPageUrl(int64_t topicNo, int64_t start);

struct TopicPagesResult {
  int fetches = 0;  // pages asked for
  int pages = 0;    // pages parsed
};

// Fetches the topic's pages into `pageFile` and parses each (STRIPHTMLCODE in
// renewal mode when `renew`, one topic walk over all pages). Stops at a page
// that is not fetched, and, when `honourStop`, as soon as the stop request is
// set. Gives up, with an error list entry naming the topic and the reason,
// at a later page that brings no post the earlier ones did not (a board
// answers a start past its end with its last page), after
// appConfig().MaxTopicPages pages, and before the first page when the topic
// number does not fit the post table. With a page source the later pages
// are asked for together as soon as the first page announces them.
TopicPagesResult fetchTopicPages(int64_t topicNo, const std::string& pageFile, bool renew, bool honourStop,
                                 PageSource* source);

// Keeps a page source busy with the pages a run will need next, in the order
// it will need them: the first pages of the coming topics, and the later
// pages of each as soon as its first page has come in and announced them.
class TopicPrefetcher {
 public:
  // Without a source it does nothing.
  explicit TopicPrefetcher(PageSource* source);
  ~TopicPrefetcher();
  TopicPrefetcher(const TopicPrefetcher&) = delete;
  TopicPrefetcher& operator=(const TopicPrefetcher&) = delete;

  // How many topics past the one under way to ask for: none without a
  // source; one with a single job (its one request is then always the next
  // page needed, in flight while the page before is parsed); twice the jobs
  // otherwise.
  int64_t topicsAhead() const;

  // Asks for the topic's first page; `order` is the topic's place in the run.
  void ask(int64_t topicNo, int64_t order);
  // The topic is through: what was asked for it and not used is dropped.
  void done(int64_t topicNo);

 private:
  void arrived(const std::string& url, const std::string& body);

  PageSource* source_;
  std::map<std::string, std::pair<int64_t, int64_t>> firstPages_;  // url -> topic, order
  std::map<int64_t, std::vector<std::string>> asked_;              // topic -> urls
};

// The post count a topic page announces in its first pagination block, read
// the way the page parser reads it; only a hint for asking ahead (the parser
// decides which pages are fetched).
int64_t announcedPostsHint(std::string_view page);

}  // namespace postkeep::fetch
