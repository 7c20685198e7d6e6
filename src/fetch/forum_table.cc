#include "fetch/forum_table.h"

#include "xbase/work_areas.h"

namespace postkeep::fetch {

xbase::Table* forumTable() {
  xbase::workAreas().select(kForumArea);
  return xbase::workAreas().current();
}

uint32_t forumRecNo() {
  xbase::Table* table = xbase::workAreas().at(kForumArea);
  return table ? table->recNo() : 0;
}

}  // namespace postkeep::fetch
