#include "fetch/topic_pages.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/board_pages.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/page_parser.h"
#include "fetch/text_functions.h"
#include "xbase/error.h"

namespace postkeep::fetch {

std::string topicUrl(int64_t topicNo) {
  const auto& s = core::settings();
  return s.CWORKURL + s.CWORKSIGN + std::to_string(topicNo);
}

std::string topicPageUrl(int64_t topicNo, int64_t start) {
  return topicUrl(topicNo) + "&start=" + std::to_string(start);
}

namespace {

// Priorities of asking ahead: the pages of the topic under way first, then
// the coming topics in run order, each topic's pages in page order.
constexpr int64_t kUnderWay = std::numeric_limits<int64_t>::min() / 2;
int64_t priorityOf(int64_t order, int64_t start) { return order * 100000 + start / 10; }
// Later pages of one topic asked for ahead at most (a page may announce any count).
constexpr int64_t kMostPostsAhead = 500;

}  // namespace

int64_t announcedPostsHint(std::string_view page) {
  size_t title = page.find("</title>");
  size_t block = page.find("<div class=\"pagination\">", title == std::string_view::npos ? 0 : title);
  if (block == std::string_view::npos) return 0;
  std::string_view rest = page.substr(block + 24);
  size_t close = rest.find("</div>");
  if (close == std::string_view::npos) return 0;
  double count = VAL(rest.substr(0, close));
  return count > 0 && count < 1e9 ? static_cast<int64_t>(count) : 0;
}

TopicPrefetcher::TopicPrefetcher(PageSource* source) : source_(source) {
  if (source_)
    source_->setArrivalHook([this](const std::string& url, const std::string& body) { arrived(url, body); });
}

TopicPrefetcher::~TopicPrefetcher() {
  if (source_) source_->setArrivalHook(nullptr);
}

int64_t TopicPrefetcher::topicsAhead() const {
  if (!source_) return 0;
  return source_->jobs() <= 1 ? 1 : 2 * static_cast<int64_t>(source_->jobs());
}

void TopicPrefetcher::ask(int64_t topicNo, int64_t order) {
  if (!source_) return;
  std::string url = topicUrl(topicNo);
  firstPages_[url] = {topicNo, order};
  asked_[topicNo].push_back(url);
  source_->prefetch(url, priorityOf(order, 0));
}

void TopicPrefetcher::done(int64_t topicNo) {
  if (!source_) return;
  auto found = asked_.find(topicNo);
  if (found == asked_.end()) return;
  for (const auto& url : found->second) {
    firstPages_.erase(url);
    source_->drop(url);
  }
  asked_.erase(found);
}

void TopicPrefetcher::arrived(const std::string& url, const std::string& body) {
  auto found = firstPages_.find(url);
  if (found == firstPages_.end()) return;
  auto [topicNo, order] = found->second;
  for (int64_t start : laterPageStarts(body, kMostPostsAhead)) {
    std::string next = topicPageUrl(topicNo, start);
    asked_[topicNo].push_back(next);
    source_->prefetch(next, priorityOf(order, start));
  }
}

namespace {

// A topic given up before its announced end: status line and error list, in
// the form of the fetch failures plus the reason.
void reportTopicStop(int64_t topicNo, const std::string& reason) {
  const std::string text = "Error Thread No. : " + std::to_string(topicNo) + " : " + reason;
  core::ONDUMMY({core::timeOfDay(), text});
  core::SAYBARTEXT(text, "ICOERROR");
  errorList().push_back({text, forumRecNo(), topicNo});
}

}  // namespace

TopicPagesResult fetchTopicPages(int64_t topicNo, const std::string& pageFile, bool renew, bool honourStop,
                                 PageSource* source) {
  TopicPagesResult result;
  if (xbase::Table* table = forumTable(); table && !topicNoFits(*table, topicNo)) {
    reportTopicStop(topicNo, "the topic number does not fit the post table (TOPICNO)");
    return result;
  }
  const int maxPages = std::max(1, core::appConfig().MaxTopicPages);
  TopicWalk walk;
  std::string url = topicUrl(topicNo);
  int64_t start = 0;  // the page's "&start="
  // Later pages asked for here and not (yet) used.
  std::vector<std::string> ahead;
  for (;;) {
    ++result.fetches;
    bool fetched = DOWNLOADFROMWWW(url, pageFile, topicNo, source);
    if ((honourStop && fetchFlags().stopRequest) || !fetched) break;
    walk.paging.start = start;
    int announced = 0;
    try {
      announced = STRIPHTMLCODE(pageFile, topicNo, renew, &walk);
    } catch (const xbase::Error& e) {
      tableFailure(e, topicNo);  // the run ends with the real reason, nothing half written
      break;
    }
    ++result.pages;
    const std::optional<int64_t> next = nextPageStart(walk, announced);
    if (!next) break;
    // A board answers a start past its last post with the last page again:
    // the topic has no more posts than those met so far.
    if (result.pages > 1 && walk.postsOnPage() > 0 && walk.newOnPage() == 0) {
      reportTopicStop(topicNo, "page " + std::to_string(result.pages) + " (&start=" + std::to_string(start) +
                                   ") brought no new post");
      break;
    }
    if (result.pages >= maxPages) {
      reportTopicStop(topicNo, "stopped after " + std::to_string(result.pages) + " pages (MaxTopicPages), " +
                                   std::to_string(announced) + " posts announced");
      break;
    }
    if (source && result.pages == 1) {
      // The later pages are known now: ask for them together, in page order
      // and before the next topics' first pages.
      int64_t page = 1;
      for (int64_t later : laterPageStarts(walk, announced, kMostPostsAhead, int64_t{maxPages} - 1)) {
        ahead.push_back(topicPageUrl(topicNo, later));
        source->prefetch(ahead.back(), kUnderWay + page++);
      }
    }
    start = *next;
    url = topicPageUrl(topicNo, start);
    std::erase(ahead, url);
    core::ONDUMMY({core::timeOfDay(), "next Page", result.pages, announced, url});
    core::ui().pumpEvents();
  }
  for (const auto& left : ahead) source->drop(left);
  return result;
}

}  // namespace postkeep::fetch
