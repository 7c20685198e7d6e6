// What the download dialogs show: the range dialog "DlRange", the code
// refresh dialog "DlRenewCode", the error list window "ListLog" and the main
// window's progress bar and grid. The download logic drives a view; the GUI
// draws it, the command line prints it, the default view shows nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace postkeep::fetch {

struct ErrorEntry;

class DownloadView {
 public:
  virtual ~DownloadView() = default;

  // The dialog leaves its idle state: its start button hidden, its progress
  // bar set to 0 and shown, its info label shown. `window` is "DlRange" or
  // "DlRenewCode".
  virtual void runStarted(std::string_view window) { (void)window; }
  // ProgressBar_1 of the window ("DlRange", "DlRenewCode" or the main window
  // "FORUM"): shown with this value (1..100), or hidden.
  virtual void setProgress(std::string_view window, int value) { (void)window, (void)value; }
  virtual void hideProgress(std::string_view window) { (void)window; }
  // INCREMENTPROGRESSBAR of the range dialog.
  virtual void incrementProgress() {}
  // The dialog's info label (SAYINFO, SAYTIMEINFO).
  virtual void sayInfo(std::string_view text) { (void)text; }
  // After every unit of work (topic or code post): for progress displays
  // that count units rather than steps.
  virtual void unitDone(int64_t done, int64_t total) { (void)done, (void)total; }

  // The yes/no question "Break Download ?" titled "Download"; true for yes.
  virtual bool askBreak();

  virtual bool windowExists(std::string_view window) { (void)window; return false; }
  virtual void closeWindow(std::string_view window) { (void)window; }
  virtual void focusControl(std::string_view window, std::string_view control) { (void)window, (void)control; }

  // Shows the range dialog proposing first..last; returns when it is closed.
  // Its "Go" button calls DODOWNLOADNOW(bottomRecNo), its Escape key
  // BREAKDOWNLOAD.
  virtual void showRangeDialog(int64_t first, int64_t last, uint32_t bottomRecNo) {
    (void)first, (void)last, (void)bottomRecNo;
  }
  // Shows the code refresh dialog; "Go" calls NEWFWCODE.
  virtual void showRenewCodeDialog() {}

  // The error list window "ListLog" with these entries; returns when it is
  // closed. Its button calls REREADTHREAD, a double-click DOGOTOTREAD.
  virtual void listLog(const std::vector<ErrorEntry>& entries);
  // REREADTHREAD removed the entry at this 0-based index from the list.
  virtual void listLogRemoved(std::size_t index) { (void)index; }

  // DOBROWSEREFRESH: the main grid goes to the record (refitting its columns
  // when asked).
  virtual void browseRefresh(bool refit, uint32_t recno) { (void)refit, (void)recno; }
  // The main window's quick filter radio group back to "&No Filter".
  virtual void resetQuickFilter() {}
  // Re-applies a filter of the post table from its expression text.
  virtual void applyFilter(std::string_view expression) { (void)expression; }
  virtual void focusBrowse() {}

  // The post table at `path` could not be opened again after an operation
  // that closed it (body cleaning), because another program holds it: no
  // post table is open. The window may show so and offer to try again with
  // reopenForumTable, which succeeds once the other program has let go.
  virtual void postTableClosed(std::string_view path) { (void)path; }
};

// The program's view; a view that shows nothing until one is set.
DownloadView& downloadView();
// Replaces it; nullptr restores the default.
void setDownloadView(DownloadView* view);

}  // namespace postkeep::fetch
