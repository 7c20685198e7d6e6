/*
 * Connects the download runs' progress calls to the range and code refresh dialogs. Each dialog is
 * found through current(), so a dialog that is not open is simply skipped. registerDialogs points
 * the main window's hooks at the dialogs, and the constructor calls it, so making the view is
 * enough. For DlRenewCode the view also brackets the run with the main window's beginLongWork and
 * endLongWork. codeRefreshWriting_ pairs each begin with one end.
 */
#include "ui/dialog_view.h"

#include "fetch/code_refresh.h"
#include "fetch/page_fetcher.h"
#include "fetch/range_download.h"
#include "ui/convert.h"
#include "ui/dialog_window.h"
#include "ui/filter_dialog.h"
#include "ui/hooks.h"
#include "ui/main_window.h"
#include "ui/range_dialog.h"
#include "ui/renew_code_dialog.h"

namespace postkeep::ui {
namespace {

// Window names as the runs pass them to runStarted and hideProgress.
constexpr std::string_view kRange = "DlRange";
constexpr std::string_view kRenewCode = "DlRenewCode";

}  // namespace

void registerDialogs() {
  Hooks& h = hooks();
  h.rangeDownload = [](MainWindow&) { fetch::DOWNLOADRANGE(); };
  h.renewCode = [](MainWindow&) {
    // One dialog at a time: the open one is focused (opening another would
    // take back a stop asked for in it).
    if (RenewCodeDialog* open = RenewCodeDialog::current(); open && open->isVisible()) {
      open->raise();
      open->activateWindow();
      return;
    }
    fetch::DOWNLOADRENEWCODE();
  };
  h.filterDialog = [](MainWindow& main, int focus) { FilterDialog::DOSETFILTERTO(main, focus); };
}

DialogDownloadView::DialogDownloadView(MainWindow& window) : WindowDownloadView(window) { registerDialogs(); }

void DialogDownloadView::runStarted(std::string_view window) {
  if (window == kRange) {
    if (RangeDialog* dialog = RangeDialog::current()) dialog->runStarted();
  } else if (window == kRenewCode) {
    // The flag makes a repeated runStarted for the same run call beginLongWork only once.
    if (!codeRefreshWriting_) mainWindow().beginLongWork();
    codeRefreshWriting_ = true;
    if (RenewCodeDialog* dialog = RenewCodeDialog::current()) dialog->runStarted();
  }
}

void DialogDownloadView::hideProgress(std::string_view window) {
  WindowDownloadView::hideProgress(window);
  // For the range download only the base class's hiding happens.
  if (window != kRenewCode) return;
  // endLongWork runs only after a matching beginLongWork, so a hideProgress without a start, or a
  // second one, cannot unbalance the pair.
  if (codeRefreshWriting_) mainWindow().endLongWork();
  codeRefreshWriting_ = false;
  if (RenewCodeDialog* dialog = RenewCodeDialog::current()) dialog->runEnded();
}

void DialogDownloadView::incrementProgress() {
  if (RangeDialog* dialog = RangeDialog::current()) dialog->incrementProgress();
}

// The text goes to every dialog that is open; either dialog may be absent.
void DialogDownloadView::sayInfo(std::string_view text) {
  if (RangeDialog* dialog = RangeDialog::current()) dialog->sayInfo(qs(text));
  if (RenewCodeDialog* dialog = RenewCodeDialog::current()) dialog->sayInfo(qs(text));
}

void DialogDownloadView::unitDone(int64_t, int64_t) {
  // Once the table's file is gone, this raises the stop request of each run under way, and of both
  // when both are running.
  if (!postTableRemoved(mainWindow())) return;
  if (fetch::rangeRunning()) fetch::fetchFlags().stopRequest = true;
  if (codeRefreshWriting_) fetch::codeRefreshFlags().stopRequest = true;
}

void DialogDownloadView::showRangeDialog(int64_t first, int64_t last, uint32_t bottomRecNo) {
  RangeDialog::showDialog(mainWindow(), first, last, bottomRecNo);
}

void DialogDownloadView::showRenewCodeDialog() { RenewCodeDialog::showDialog(mainWindow()); }

}  // namespace postkeep::ui
