/*
 * Renews one topic. DORENEWMSG takes the topic number from the post table's current record and
 * hands it to renewTopic. renewTopic clears the table's filters, switches to the DUPECHECK order
 * and fetches the topic's pages into a page file under the working path through fetchTopicPages.
 * It then deletes that file unless debugging and puts the table back in MSGDATE order. The date
 * format is yyyy.mm.dd only while renewTopic runs.
 */
#include "fetch/renewal.h"

#include <filesystem>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/download_view.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/topic_pages.h"

namespace postkeep::fetch {

void DORENEWMSG(bool interactive, PageSource* source) {
  xbase::Table* table = forumTable();
  if (!table || table->eof()) return;
  renewTopic(static_cast<int64_t>(table->getNumber("TOPICNO")), interactive, source);
}

void renewTopic(int64_t topicNo, bool interactive, PageSource* source) {
  xbase::Table* table = forumTable();
  if (!table) return;
  auto& s = core::settings();
  // The record number is taken before the filter and order change, so that browseRefresh can bring
  // the grid back to the same record at the end.
  uint32_t remembered = table->recNo();
  core::ScopedValue format(s.dateFormat, "yyyy.mm.dd");
  std::string pageFile = GETTHREADFILENAME(s.CWORKPATH, topicNo);
  downloadView().resetQuickFilter();
  table->clearFilter();
  table->setOrder("DUPECHECK");
  if (interactive) core::SAYBARTEXT("reload Thread " + std::to_string(topicNo), "ICORELOAD");
  {
    core::BusyCursor busy;
    core::ui().pumpEvents();
    // The number of pages fetched is not written into NOOFMSG: that field
    // holds each post's running number, which the link button relies on.
    fetchTopicPages(topicNo, pageFile, true, false, source);
    if (interactive && !fetchFlags().tableFailed) core::SAYBARTEXT("", "ICONONE");
  }
  if (!s.LDEBUG) {
    std::error_code ec;
    std::filesystem::remove(pageFile, ec);
  }
  // forumTable() is asked again after the fetch instead of reusing the earlier pointer; a null
  // table skips the order change.
  table = forumTable();
  if (table) table->setOrder("MSGDATE");
  if (interactive) downloadView().browseRefresh(false, remembered);
}

}  // namespace postkeep::fetch
