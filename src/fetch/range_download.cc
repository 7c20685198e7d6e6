#include "fetch/range_download.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/download_view.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/post_dates.h"
#include "fetch/run_clock.h"
#include "fetch/topic_pages.h"

namespace postkeep::fetch {
namespace {

bool& running() {
  static bool flag = false;
  return flag;
}

// The range dialog's progress bar one step on.
void INCREMENTPROGRESSBAR() {
  downloadView().incrementProgress();
  core::ui().pumpEvents();
}

// The range dialog's info label.
void SAYINFO(std::string_view text) {
  downloadView().sayInfo(text);
  core::ui().pumpEvents();
}

// The highest stored topic number (0 for an empty table), in the DUPECHECK
// order. Its key writes topics above 99999 as "*****", which sorts before
// the digits: those topics' posts come first, and the last record is the
// highest topic below 100000.
int64_t highestTopic(xbase::Table& table) {
  auto topicOf = [&table] { return std::llround(table.getNumber("TOPICNO")); };
  table.goBottom();
  int64_t highest = table.eof() ? 0 : topicOf();
  for (table.goTop(); !table.eof() && topicOf() > 99999; table.skip()) highest = std::max<int64_t>(highest, topicOf());
  return highest;
}

}  // namespace

bool rangeRunning() { return running(); }

void DOWNLOADRANGE() {
  xbase::Table* table = forumTable();
  std::string filter = table ? table->filterText() : std::string();
  auto& view = downloadView();
  if (view.windowExists("DlRange")) {
    view.focusControl("DlRange", "Button_Download");
    return;
  }
  fetchFlags().stopBoxPending = true;
  fetchFlags().stopRequest = false;
  core::SAYBARTEXT("", "ICONONE");
  if (!table) {
    core::ui().msgBox("need DBF", "", core::MsgIcon::Info);
    return;
  }
  table->clearFilter();
  table->setOrder("DUPECHECK");
  const int64_t topic = highestTopic(*table);
  table->goBottom();
  // A table without posts has no bottom record: the grid then ends on the
  // newest post the run stored (its end of file would be record 1 then).
  const uint32_t bottom = table->eof() ? 0 : table->recNo();
  int64_t first = topic - 50 > 0 ? topic - 50 : 1;
  view.showRangeDialog(first, first + 100, bottom);
  table = forumTable();
  if (!table) return;
  if (filter.empty()) {
    table->clearFilter();
  } else {
    view.applyFilter(filter);
  }
}

bool DODOWNLOADNOW(int64_t first, int64_t last, uint32_t bottomRecNo) {
  if (last - first < 100) {
    core::ui().msgBox("End must be >= Start + 100", "", core::MsgIcon::Info);
    return false;
  }
  if (!forumTable()) return false;
  runRangeDownload(first, last, bottomRecNo);
  return true;
}

void runRangeDownload(int64_t first, int64_t last, uint32_t bottomRecNo) {
  xbase::Table* table = forumTable();
  if (!table) return;
  bool few = table->recCount() < 2;
  auto& view = downloadView();
  view.runStarted("DlRange");
  DOERRORLOG("CLEAR");
  fetchFlags().tableFailed = false;
  {
    core::ScopedValue run(running(), true);
    STARTDOWNLOAD(first, last);
  }
  DOERRORLOG("RESULT");
  if (view.windowExists("DlRange")) view.closeWindow("DlRange");
  view.browseRefresh(few, bottomRecNo);
}

void STARTDOWNLOAD(int64_t first, int64_t last) {
  auto& s = core::settings();
  auto& view = downloadView();
  xbase::Table* table = forumTable();
  if (!table) return;
  std::string pageFile = GETTHREADFILENAME(s.CWORKPATH, YYMMDD());
  const int64_t step = std::max<int64_t>(1, (last - first) / 100);
  core::ScopedValue format(s.dateFormat, "yyyy.mm.dd");
  table->setOrder("DUPECHECK");
  core::SAYBARTEXT(core::timeOfDay() + " Start Import", "ICOGO");
  core::BusyCursor busy;
  const double start = secondsSinceMidnight();
  StoppableRun stoppable([] { return fetchFlags().stopRequest; });

  // The pages of the next topics are asked for ahead while the current topic
  // is parsed and stored (without a page source, one request at a time).
  std::unique_ptr<PageSource> source = makePageSource(core::appConfig().Jobs);
  auto prefetcher = std::make_unique<TopicPrefetcher>(source.get());
  const int64_t lookahead = prefetcher->topicsAhead();
  int64_t asked = first - 1;  // highest topic whose first page was asked for

  const int64_t total = last - first + 1;
  int64_t done = 0;
  for (int64_t topic = first; topic <= last; ++topic) {
    if (fetchFlags().stopRequest || fetchFlags().tableFailed) break;
    for (; asked < std::min(last, topic + lookahead); ++asked) prefetcher->ask(asked + 1, asked + 1 - first);
    core::ONDUMMY({core::timeOfDay(), "StartDownLoad", topicUrl(topic)});
    if (s.LDEBUG) pageFile = GETTHREADFILENAME(s.CWORKPATH, topic);
    fetchTopicPages(topic, pageFile, false, true, source.get());
    prefetcher->done(topic);

    ++done;
    if (done % step == 0) INCREMENTPROGRESSBAR();
    view.unitDone(done, total);
    // Every topic is a unit of work: the windows get their events after it.
    core::ui().pumpEvents();
    if (done % 10 == 0) SAYINFO(timeLeftText(start, done, (last - first) - done));
  }
  // A stop leaves requests in flight: they are dropped unread.
  prefetcher.reset();
  if (source) source->dropAll();
  source.reset();

  const double elapsed = secondsSince(start);
  table = forumTable();
  if (table) {
    table->setOrder("MSGDATE");
    table->goBottom();
  }
  std::string closing = core::timeOfDay() + " read " + std::to_string(last - first) + " Topic : " + SEC2HMS(elapsed);
  core::ONDUMMY({closing});
  if (!fetchFlags().tableFailed) core::SAYBARTEXT(closing, "ICONONE");  // else the failure stays in view
  if (!s.LDEBUG) {
    std::error_code ec;
    std::filesystem::remove(pageFile, ec);
  }
  view.focusBrowse();
}

namespace dlrange {

void BREAKDOWNLOAD() {
  auto& view = downloadView();
  if (!running()) {
    if (view.windowExists("DlRange")) view.closeWindow("DlRange");
    return;
  }
  if (view.askBreak()) fetchFlags().stopRequest = true;
}

}  // namespace dlrange

}  // namespace postkeep::fetch
