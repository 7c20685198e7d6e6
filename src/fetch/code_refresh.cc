/*
 * Renews every topic that has a post with code: renewCodePosts lists those posts in DUPECHECK
 * order, renews each distinct topic once through renewTopic, and keeps a TopicPrefetcher asking
 * for the first pages of the next topics in the list. NEWFWCODE wraps the loop, clearing the error
 * list before it and showing it after, with running set only while the loop runs. BREAKDOWNLOAD
 * shares CodeRefreshFlags with the loop, which reads stopRequest before each work item, so a run
 * ends between topics.
 */
#include "fetch/code_refresh.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/run_state.h"
#include "core/ui.h"
#include "fetch/download_view.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/post_dates.h"
#include "fetch/renewal.h"
#include "fetch/run_clock.h"
#include "fetch/text_functions.h"
#include "fetch/topic_pages.h"

namespace postkeep::fetch {
namespace {

constexpr std::string_view kWindow = "DlRenewCode";

// Both numbers are kept so that asking ahead can read upcoming topics from the list without moving
// the table.
struct CodePost {
  uint32_t recno;
  int64_t topicNo;
};

// The posts whose CODE is not empty, in DUPECHECK order.
std::vector<CodePost> collectCodePosts(xbase::Table& table) {
  std::vector<CodePost> posts;
  table.setOrder("DUPECHECK");
  for (table.goTop(); !table.eof(); table.skip()) {
    // One entry per post, so a topic with several code posts appears several times; a CODE of
    // nothing but blanks counts as empty.
    if (!rtrimBlanks(table.getRaw("CODE")).empty())
      posts.push_back({table.recNo(), static_cast<int64_t>(table.getNumber("TOPICNO"))});
  }
  return posts;
}

// The renewal of every topic with code, while the running flag is set.
void renewCodePosts();

}  // namespace

CodeRefreshFlags& codeRefreshFlags() {
  static CodeRefreshFlags flags;
  return flags;
}

void DOWNLOADRENEWCODE() {
  codeRefreshFlags().stopRequest = false;
  downloadView().showRenewCodeDialog();
}

void NEWFWCODE() {
  auto& flags = codeRefreshFlags();
  auto& view = downloadView();
  DOERRORLOG("CLEAR");
  view.runStarted(kWindow);
  fetchFlags().tableFailed = false;
  {
    core::ScopedValue run(flags.running, true);
    renewCodePosts();
  }
  DOERRORLOG("RESULT");
}

namespace {

void renewCodePosts() {
  auto& flags = codeRefreshFlags();
  auto& view = downloadView();

  xbase::Table* table = forumTable();
  std::vector<CodePost> work;
  // With no post table open the list stays empty and the loop does nothing; the filters are
  // cleared first so that every record is collected.
  if (table) {
    view.resetQuickFilter();
    table->clearFilter();
    work = collectCodePosts(*table);
  }
  const int64_t total = static_cast<int64_t>(work.size());
  // With 250 posts step is 2 and progress moves every second item; below 100 posts step is 0 and
  // progress moves on each item.
  const int64_t step = total / 100;
  view.setProgress(kWindow, 0);
  const double start = secondsSinceMidnight();
  core::BusyCursor busy;
  core::SAYBARTEXT("", "ICOREDO");
  StoppableRun stoppable([&flags] { return flags.stopRequest; });

  std::unique_ptr<PageSource> source = makePageSource(core::appConfig().Jobs);
  auto prefetcher = std::make_unique<TopicPrefetcher>(source.get());
  std::set<int64_t> renewed;
  std::set<int64_t> ahead;  // topics whose first page was asked for and that are not renewed yet
  size_t scan = 0;          // work list position up to which topics were looked at for asking ahead

  for (int64_t i = 1; i <= total; ++i) {
    if (flags.stopRequest || fetchFlags().tableFailed) break;
    const CodePost& post = work[static_cast<size_t>(i - 1)];
    table = forumTable();
    if (!table) break;
    table->goTo(post.recno);
    const int64_t topicNo = static_cast<int64_t>(table->getNumber("TOPICNO"));
    if (!renewed.count(topicNo)) {
      renewed.insert(topicNo);
      ahead.erase(topicNo);
      if (source) {
        // Keep the first pages of the next topics of the list asked for.
        scan = std::max(scan, static_cast<size_t>(i));
        // For example, with topicsAhead 3 and list topics 5,5,7,8,8,9 at i=1: 5 is already
        // renewed, 7, 8 and 9 are asked for, the second 8 is skipped, and scan ends at 6.
        while (scan < work.size() && static_cast<int64_t>(ahead.size()) < prefetcher->topicsAhead()) {
          int64_t next = work[scan].topicNo;
          if (!renewed.count(next) && ahead.insert(next).second) prefetcher->ask(next, static_cast<int64_t>(scan));
          ++scan;
        }
      }
      core::SAYBARTEXT(STRZERO(topicNo, 5) + " " + table->getString("AUTHOR") + " " + table->getString("TOPIC"));
      renewTopic(topicNo, false, source.get());
      prefetcher->done(topicNo);
      core::ui().pumpEvents();
    }
    if (step == 0 || i % step == 0) {
      core::ui().pumpEvents();
      view.setProgress(kWindow, progressPosition(i, total));
    }
    view.unitDone(i, total);
    if (i % 10 == 0) {
      core::ui().pumpEvents();
      dlallcod::SAYTIMEINFO(timeLeftText(start, i, total - i));
    }
  }
  // The prefetcher is released before the source it was given a pointer to.
  prefetcher.reset();
  if (source) source->dropAll();
  source.reset();

  view.hideProgress(kWindow);
  if (!fetchFlags().tableFailed)
    core::SAYBARTEXT(core::timeOfDay() + " read " + std::to_string(total) + " Topic : " + SEC2HMS(secondsSince(start)),
                     "ICONONE");
  dlallcod::SAYTIMEINFO("ready !");
}

}  // namespace

namespace dlallcod {

void SAYTIMEINFO(std::string_view text) {
  downloadView().sayInfo(text);
  core::ui().pumpEvents();
}

void BREAKDOWNLOAD() {
  auto& flags = codeRefreshFlags();
  auto& view = downloadView();
  if (!flags.running) {
    if (view.windowExists(kWindow)) view.closeWindow(kWindow);
    return;
  }
  if (view.askBreak()) {
    // running is cleared at once, so a second Abort during the same topic closes the dialog
    // instead of asking again.
    flags.running = false;
    flags.stopRequest = true;
  }
}

}  // namespace dlallcod

}  // namespace postkeep::fetch
