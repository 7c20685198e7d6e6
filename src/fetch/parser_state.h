// What the topic download keeps across pages, topics and downloads, and the
// entry points of page parsing that the range download, the topic renewal
// and the body cleaning use.
#pragma once

#include <cstdint>
#include <string>

#include "fetch/page_parser.h"     // STRIPHTMLCODE
#include "fetch/post_dates.h"      // HMS2SEC, SEC2HMS
#include "fetch/post_store.h"      // attachmentFlags, DOENDMSG
#include "fetch/sign_list.h"       // applySignList
#include "fetch/sign_table.h"      // DOFILLHTMLSIGN
#include "fetch/text_functions.h"  // STRIPCODETAG, EOFBODY

namespace postkeep::fetch {

// The post store's running state, kept for the whole program run.
struct StoreState {
  std::string rememberedTitle;  // title of the last post that changed the status line
  int64_t runningPostNo = 1;    // NOOFMSG of the last post walked (nextRunningNumber)
};

StoreState& storeState();
// Back to the start values (a new program run; tests).
void resetStoreState();

}  // namespace postkeep::fetch
