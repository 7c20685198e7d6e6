// One topic fetched and parsed page by page: the first page, then while the
// pages announce more posts than fetched so far, the page that starts after
// them ("&start=" and a multiple of 10: the board shows 10 posts a page).
#pragma once

#include <cstdint>
#include <string>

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
// renewal mode when `renew`). Stops at a page that is not fetched, and, when
// `honourStop`, as soon as the stop request is set. With a page source the
// later pages are asked for together as soon as the first page announces them.
TopicPagesResult fetchTopicPages(int64_t topicNo, const std::string& pageFile, bool renew, bool honourStop,
                                 PageSource* source);

// Asks the source for the first page of the topic (no-op without a source).
void prefetchTopic(PageSource* source, int64_t topicNo);

}  // namespace postkeep::fetch
