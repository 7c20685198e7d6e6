// The download view of the desktop with its dialogs: the range download
// "DlRange", the code refresh "DlRenewCode" and the filter dialog
// "FilterFor", plugged into the main window's entries (F7, Ctrl+F, the
// context menu, the toolbar, the filter labels) when the view is made.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/window_view.h"

namespace postkeep::ui {

class DialogDownloadView : public WindowDownloadView {
 public:
  // Also points the main window's entries of the three dialogs at them.
  explicit DialogDownloadView(MainWindow& window);

  void runStarted(std::string_view window) override;
  void hideProgress(std::string_view window) override;
  void incrementProgress() override;
  void sayInfo(std::string_view text) override;
  // After every topic or code post: a post table whose file another program
  // removed meanwhile stops the run (the dialog then says so).
  void unitDone(int64_t done, int64_t total) override;
  void showRangeDialog(int64_t first, int64_t last, uint32_t bottomRecNo) override;
  void showRenewCodeDialog() override;

 private:
  // A code refresh loop is writing (from its start to its end, also after
  // a stop was asked for and running was cleared).
  bool codeRefreshWriting_ = false;
};

// The entries of the main window that open the dialogs.
void registerDialogs();

}  // namespace postkeep::ui
