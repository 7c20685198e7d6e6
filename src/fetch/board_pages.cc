/*
 * Turns a topic page read by the any-board reader into stored posts and tells where the topic's
 * later pages start. parseBoardPage reads the page, records its pagination in walk.paging, then
 * passes each post through walk.meet, the running numbers and the sink. nextPageStart and
 * laterPageStarts use walk.paging once a page was parsed and otherwise fall back to steps of 10 up
 * to the announced count. So parseBoardPage must run before them for the page's own pagination to
 * count.
 */
#include "fetch/board_pages.h"

#include <algorithm>
#include <climits>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "fetch/board_reader.h"
#include "fetch/topic_pages.h"

namespace postkeep::fetch {
namespace {

// The later pages' starts by a page's pagination: the next page's, then one
// page further each time while the topic's posts (or pages) go on.
std::vector<int64_t> startsOf(const BoardPagination& pg, int64_t beforePost, int64_t mostPages) {
  std::vector<int64_t> starts;
  if (!pg.nextStart) return starts;
  // Without a post or page count the end lets only the next page through. Example: perPage 15,
  // posts 40, nextStart 15 gives 15 and 30; 45 reaches 40 and stops.
  int64_t end = *pg.nextStart + 1;
  if (pg.perPage > 0) {
    if (pg.posts >= 0)
      end = pg.posts;
    else if (pg.pages > 0)
      end = pg.pages * pg.perPage;
  }
  for (int64_t start = *pg.nextStart;
       start < end && start < beforePost && static_cast<int64_t>(starts.size()) < mostPages;
       start += std::max<int64_t>(pg.perPage, 1)) {
    starts.push_back(start);
    // An unknown page size allows no further step, so only the next page is listed.
    if (pg.perPage <= 0) break;
  }
  return starts;
}

int announcedOf(const BoardPagination& pg) {
  int64_t posts = pg.posts;
  // Only pages shown: pages times perPage, e.g. 3 × 15 = 45; an unknown count (-1) becomes 0.
  if (posts < 0 && pg.pages > 0 && pg.perPage > 0) posts = pg.pages * pg.perPage;
  return static_cast<int>(std::clamp<int64_t>(posts, 0, INT_MAX));
}

}  // namespace

int parseBoardPage(std::string_view page, int64_t topicNo, bool renew, PostSink& sink, TopicWalk& walk) {
  const core::Settings& settings = core::settings();
  const bool debug = settings.LDEBUG;
  const BoardPage read = readBoardPage(page, downloadContext(walk.paging.start));
  const BoardPagination& pg = read.pagination;
  const int announced = announcedOf(pg);
  walk.paging.read = true;
  walk.paging.next = pg.nextStart;
  // Kept without limits here; laterPageStarts applies beforePost and mostPages when asked.
  walk.paging.later = startsOf(pg, INT64_MAX, INT64_MAX);
  if (debug) {
    core::ONDUMMY({std::string("1"), read.title, read.charset});
    core::ONDUMMY({std::string("2"), static_cast<double>(announced), static_cast<double>(pg.perPage),
                   static_cast<double>(pg.start), pg.nextStart ? static_cast<double>(*pg.nextStart) : -1.0});
  }
  for (const BoardPost& p : read.posts) {
    Post post;
    post.url = settings.CWORKURL;
    post.topicNo = topicNo;
    post.author = p.author;
    post.body = p.body;
    post.date = p.when.date;
    post.title = p.title;
    post.codes = p.codes;
    post.time = p.when.timeText();
    post.renew = renew;
    post.attachments = p.attachments;
    const std::string key = dupKey(post);
    const std::string id = "p" + p.id;
    if (debug) core::ONDUMMY({std::string("4a"), post.author, post.date, post.time, id});
    // The key joins the duplicate key and author; 0 means the walk met this post id before.
    post.occurrence = walk.meet(id, key + '\n' + post.author);
    if (post.occurrence == 0) {
      // An earlier page of the topic brought this post: it has its number.
      if (debug) core::ONDUMMY({std::string("4c"), std::string("met before"), key, id});
      continue;
    }
    // The number is taken before the stored test, so a stored post skipped in normal mode still
    // uses up its number.
    post.number = nextRunningNumber(post.title);
    if (!renew && sink.isStored(post)) continue;
    if (debug) core::ONDUMMY({std::string("5"), post.body});
    sink.store(post);
  }
  return announced;
}

std::optional<int64_t> nextPageStart(const TopicWalk& walk, int64_t announced) {
  if (walk.paging.read) return walk.paging.next;
  // Marker-rule fallback: start 20 with 25 announced gives 30, which is not below 25, so the topic
  // ends.
  const int64_t next = walk.paging.start + 10;
  if (next >= announced) return std::nullopt;
  return next;
}

std::vector<int64_t> laterPageStarts(const TopicWalk& walk, int64_t announced, int64_t beforePost, int64_t mostPages) {
  std::vector<int64_t> starts;
  if (walk.paging.read) {
    for (int64_t start : walk.paging.later)
      if (start < beforePost && static_cast<int64_t>(starts.size()) < mostPages) starts.push_back(start);
    return starts;
  }
  for (int64_t start = 10; start < announced && start < beforePost && static_cast<int64_t>(starts.size()) < mostPages;
       start += 10)
    starts.push_back(start);
  return starts;
}

std::vector<int64_t> laterPageStarts(std::string_view firstPage, int64_t beforePost) {
  if (core::appConfig().AnyBoard) {
    BoardContext context = downloadContext(0);
    // Pagination alone never renders a message, so no sign list is used.
    context.signs = nullptr;
    return startsOf(readBoardPagination(firstPage, context), beforePost, INT64_MAX);
  }
  std::vector<int64_t> starts;
  // Both the hint and beforePost bound the starts, e.g. 35 posts give 10, 20, 30.
  const int64_t announced = std::min(announcedPostsHint(firstPage), beforePost);
  for (int64_t start = 10; start < announced; start += 10) starts.push_back(start);
  return starts;
}

}  // namespace postkeep::fetch
