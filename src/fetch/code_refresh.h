// The code refresh: every topic with at least one post that carries code is
// renewed once, in DUPECHECK order, with progress, the time left and an Abort
// button; the run's error list is shown at the end. Up to appConfig().Jobs
// requests are kept in flight, the topics still renewed one after the other.
#pragma once

#include <string_view>

namespace postkeep::fetch {

// The code refresh's own flags, for the program run.
struct CodeRefreshFlags {
  bool stopRequest = false;
  bool running = false;
};
CodeRefreshFlags& codeRefreshFlags();

// Clears the stop request and shows the dialog "DlRenewCode".
void DOWNLOADRENEWCODE();
// The dialog's "Go": the refresh loop.
void NEWFWCODE();

namespace dlallcod {
// The dialog's info label, then pending events.
void SAYTIMEINFO(std::string_view text);
// Abort and Escape: closes the idle dialog, else asks "Break Download ?"
// and on yes ends the run after the topic being renewed.
void BREAKDOWNLOAD();
}  // namespace dlallcod

}  // namespace postkeep::fetch
