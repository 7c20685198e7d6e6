#include "fetch/topic_pages.h"

#include <vector>

#include "core/debug_log.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/page_fetcher.h"
#include "fetch/page_parser.h"

namespace postkeep::fetch {

std::string topicUrl(int64_t topicNo) {
  const auto& s = core::settings();
  return s.CWORKURL + s.CWORKSIGN + std::to_string(topicNo);
}

std::string topicPageUrl(int64_t topicNo, int64_t start) {
  return topicUrl(topicNo) + "&start=" + std::to_string(start);
}

void prefetchTopic(PageSource* source, int64_t topicNo) {
  if (source) source->prefetch(topicUrl(topicNo));
}

TopicPagesResult fetchTopicPages(int64_t topicNo, const std::string& pageFile, bool renew, bool honourStop,
                                 PageSource* source) {
  TopicPagesResult result;
  std::string url = topicUrl(topicNo);
  // Later pages asked for ahead and not (yet) used.
  std::vector<std::string> ahead;
  for (;;) {
    ++result.fetches;
    bool fetched = DOWNLOADFROMWWW(url, pageFile, topicNo, source);
    if ((honourStop && fetchFlags().stopRequest) || !fetched) break;
    int announced = STRIPHTMLCODE(pageFile, topicNo, renew);
    ++result.pages;
    if (static_cast<int64_t>(result.pages) * 10 >= announced) break;
    if (source && result.pages == 1) {
      // The later pages are known now: ask for them together, in page order
      // and before the next topics' first pages.
      for (int64_t start = (announced - 1) / 10 * 10; start >= 10; start -= 10) {
        ahead.push_back(topicPageUrl(topicNo, start));
        source->prefetch(ahead.back(), true);
      }
    }
    url = topicPageUrl(topicNo, static_cast<int64_t>(result.pages) * 10);
    std::erase(ahead, url);
    core::ONDUMMY({core::timeOfDay(), "next Page", result.pages, announced, url});
    core::ui().pumpEvents();
  }
  for (const auto& left : ahead) source->drop(left);
  return result;
}

}  // namespace postkeep::fetch
