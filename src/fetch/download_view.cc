/*
 * Holds the program's view as a pointer in a function-local static; while none is set,
 * downloadView falls back to a static view with the base class behaviour.
 */
#include "fetch/download_view.h"

#include "core/ui.h"

namespace postkeep::fetch {
namespace {

DownloadView*& current() {
  static DownloadView* view = nullptr;
  return view;
}

}  // namespace

bool DownloadView::askBreak() { return core::ui().msgYesNo("Break Download ?", "Download"); }

void DownloadView::listLog(const std::vector<ErrorEntry>&) {}

DownloadView& downloadView() {
  static DownloadView quiet;
  return current() ? *current() : quiet;
}

void setDownloadView(DownloadView* view) { current() = view; }

}  // namespace postkeep::fetch
