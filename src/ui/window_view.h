// The download view of the desktop: what the download, renewal and cleaning
// code shows in the main window (its progress bar, the grid, the quick
// filter) and the error list window. The range and code refresh dialogs are
// added by deriving from it and overriding their parts (runStarted,
// showRangeDialog, showRenewCodeDialog, incrementProgress, sayInfo, ...);
// windowExists, closeWindow and focusControl already find any top-level
// window of the program by its name.
#pragma once

#include "fetch/download_view.h"

namespace postkeep::ui {

class MainWindow;

class WindowDownloadView : public fetch::DownloadView {
 public:
  explicit WindowDownloadView(MainWindow& window) : window_(window) {}

  // ProgressBar_1 of the named window (the main window "FORUM" or a dialog).
  void setProgress(std::string_view window, int value) override;
  void hideProgress(std::string_view window) override;
  bool askBreak() override;

  bool windowExists(std::string_view window) override;
  void closeWindow(std::string_view window) override;
  void focusControl(std::string_view window, std::string_view control) override;

  void listLog(const std::vector<fetch::ErrorEntry>& entries) override;
  void listLogRemoved(std::size_t index) override;

  void browseRefresh(bool refit, uint32_t recno) override;
  void resetQuickFilter() override;
  void applyFilter(std::string_view expression) override;
  void focusBrowse() override;
  void postTableClosed(std::string_view path) override;

 protected:
  MainWindow& mainWindow() { return window_; }

 private:
  MainWindow& window_;
};

}  // namespace postkeep::ui
