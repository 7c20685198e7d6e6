/*
 * Reaches the post table in work area 1 and opens it there again after operations that closed it.
 */
#include "fetch/forum_table.h"

#include "core/net.h"
#include "core/settings.h"
#include "fetch/download_view.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {

xbase::Table* forumTable() {
  // This leaves area 1 selected for later calls on the current area; forumRecNo below reads area 1
  // without selecting it.
  xbase::workAreas().select(kForumArea);
  return xbase::workAreas().current();
}

uint32_t forumRecNo() {
  xbase::Table* table = xbase::workAreas().at(kForumArea);
  return table ? table->recNo() : 0;
}

bool reopenForumTable(const std::string& dbf, const std::string& cdx, uint32_t recno) {
  const std::string& folder = core::settings().CWORKPATH;
  xbase::workAreas().select(kForumArea);
  if (!core::NET_USE(folder + dbf, false, "FORUM")) {
    downloadView().postTableClosed(folder + dbf);
    return false;
  }
  xbase::Table* table = xbase::workAreas().current();
  table->setIndex(folder + cdx);
  // MSGDATE order for the main window, not the DUPECHECK order that the operations use.
  table->setOrder("MSGDATE");
  table->goBottom();
  downloadView().browseRefresh(false, recno);
  return true;
}

}  // namespace postkeep::fetch
