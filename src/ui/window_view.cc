/*
 * Maps the download view's calls onto the desktop. Windows are looked up by name among the
 * top-level windows, and their progress bar by the object name ProgressBar_1. When the window or
 * the bar is not found, the call does nothing. The grid, filter and error list calls go straight
 * to the main window and to ErrorListWindow.
 */
#include "ui/window_view.h"

#include <QApplication>
#include <QProgressBar>

#include "ui/convert.h"
#include "ui/error_list_window.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

QWidget* findWindow(std::string_view name) { return topLevelWindow(qs(name)); }

// nullptr when the window is not open or has no child of that name.
QProgressBar* progressOf(std::string_view window) {
  QWidget* w = findWindow(window);
  return w ? w->findChild<QProgressBar*>(QStringLiteral("ProgressBar_1")) : nullptr;
}

}  // namespace

void WindowDownloadView::setProgress(std::string_view window, int value) {
  if (QProgressBar* bar = progressOf(window)) {
    // Values above the maximum show as a full bar.
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
    // The bar is shown on every update, so a bar that was hidden reappears.
    bar->show();
  }
}

void WindowDownloadView::hideProgress(std::string_view window) {
  if (QProgressBar* bar = progressOf(window)) bar->hide();
}

// True only when the user answers Yes; No is the default and also the answer to Escape.
bool WindowDownloadView::askBreak() { return window_.msgYesNo("Break Download ?", "Download"); }

bool WindowDownloadView::windowExists(std::string_view window) { return findWindow(window) != nullptr; }

void WindowDownloadView::closeWindow(std::string_view window) {
  if (QWidget* w = findWindow(window)) w->close();
}

void WindowDownloadView::focusControl(std::string_view window, std::string_view control) {
  QWidget* w = findWindow(window);
  if (!w) return;
  w->activateWindow();
  // The window is activated even when no control of that name is found.
  if (QWidget* c = w->findChild<QWidget*>(qs(control))) c->setFocus();
}

void WindowDownloadView::listLog(const std::vector<fetch::ErrorEntry>& entries) {
  ErrorListWindow::LISTLOG(window_, entries);
}

void WindowDownloadView::listLogRemoved(std::size_t index) {
  // With no error list open, the removal is not shown anywhere.
  if (ErrorListWindow* w = ErrorListWindow::current()) w->removeItem(index);
}

void WindowDownloadView::browseRefresh(bool refit, uint32_t recno) { window_.DOBROWSEREFRESH(refit, recno); }

void WindowDownloadView::resetQuickFilter() { window_.setQuickFilterValue(1); }

void WindowDownloadView::applyFilter(std::string_view expression) { window_.applyFilterText(expression); }

void WindowDownloadView::focusBrowse() { window_.DOBROWSESETFOCUS(); }

void WindowDownloadView::postTableClosed(std::string_view path) { window_.postTableHeldElsewhere(std::string(path)); }

}  // namespace postkeep::ui
