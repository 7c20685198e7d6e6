/*
 * Keeps the run's failed fetches in a vector for the program run and serves the error list window.
 * DOERRORLOG hands the window a copy of the list, so entries appended to the list while the window
 * is open do not change what it shows.
 */
#include "fetch/error_list.h"

#include "core/ui.h"
#include "fetch/download_view.h"
#include "fetch/forum_table.h"
#include "fetch/renewal.h"

namespace postkeep::fetch {
namespace {

// A word shorter than the keyword never matches: substr then returns the whole word, which differs
// from the keyword.
bool beginsWith(std::string_view word, std::string_view keyword) {
  return word.substr(0, keyword.size()) == keyword;
}

}  // namespace

std::vector<ErrorEntry>& errorList() {
  static std::vector<ErrorEntry> list;
  return list;
}

void DOERRORLOG(std::string_view action) {
  if (action.empty()) return;
  auto& list = errorList();
  if (beginsWith(action, "CLEAR")) {
    list.clear();
  } else if (beginsWith(action, "RESULT")) {
    for (std::string_view window : {"DlRange", "DlRenewCode"}) {
      if (downloadView().windowExists(window)) downloadView().closeWindow(window);
    }
    if (!list.empty()) {
      std::vector<ErrorEntry> copy = list;
      LISTLOG(copy);
    }
    list.clear();
  } else if (beginsWith(action, "LISTBOX")) {
    if (!list.empty()) {
      std::vector<ErrorEntry> copy = list;
      LISTLOG(copy);
    } else {
      core::ui().msgBoxTimed("no Error List", "RESULT", core::MsgIcon::Info, 3000);
    }
  } else if (beginsWith(action, "GENERATE")) {
    list = {{"Test1", 1001, 0}, {"Test2", 2002, 0}, {"Test3", 3003, 0}};
  }
}

void LISTLOG(const std::vector<ErrorEntry>& entries) { downloadView().listLog(entries); }

void DOGOTOTREAD(const std::vector<ErrorEntry>& entries, int item) {
  if (item < 1 || static_cast<size_t>(item) > entries.size()) return;
  xbase::Table* table = forumTable();
  if (!table) return;
  table->setOrder("DUPECHECK");
  downloadView().browseRefresh(false, entries[static_cast<size_t>(item) - 1].recno);
}

void REREADTHREAD(std::vector<ErrorEntry>& entries) {
  xbase::Table* table = forumTable();
  // Taken before any renewal moves the table, so the grid can return to it at the end.
  uint32_t remembered = table ? table->recNo() : 0;
  // Entries are handled from the back, so the index given to listLogRemoved is always the window's
  // last row.
  while (!entries.empty()) {
    size_t last = entries.size() - 1;
    const ErrorEntry& entry = entries[last];
    table = forumTable();
    // A record number of 0 or past recCount leaves the table on the record where it stands.
    if (table && entry.recno >= 1 && entry.recno <= table->recCount()) table->goTo(entry.recno);
    if (entry.topicNo > 0) {
      renewTopic(entry.topicNo, true);
    } else {
      DORENEWMSG(true);
    }
    entries.pop_back();
    downloadView().listLogRemoved(last);
  }
  downloadView().closeWindow("ListLog");
  downloadView().browseRefresh(false, remembered);
}

}  // namespace postkeep::fetch
