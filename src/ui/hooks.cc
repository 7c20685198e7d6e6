/*
 * Holds the single Hooks table as a function-local static, filled on first use with entries that
 * each show a "not available yet" box. resetHooks copies a fresh default table over it.
 */
#include "ui/hooks.h"

#include "core/ui.h"

namespace postkeep::ui {
namespace {

Hooks defaults() {
  Hooks h;
  h.rangeDownload = [](MainWindow&) { notAvailableYet("The range download"); };
  h.renewCode = [](MainWindow&) { notAvailableYet("Renewing all code of the forum"); };
  h.filterDialog = [](MainWindow&, int) { notAvailableYet("The filter dialog"); };
  h.editForums = [](MainWindow&, int) { notAvailableYet("The forum list editor"); };
  h.editSigns = [](MainWindow&, int) { notAvailableYet("The HTML sign editor"); };
  h.editAuthors = [](MainWindow&, int) { notAvailableYet("The ignored author editor"); };
  h.colours = [](MainWindow&) { notAvailableYet("The colour dialog"); };
  h.ipInfo = [](MainWindow&) { notAvailableYet("The IP information"); };
  h.translate = [](MainWindow&, const core::IniValues&) { notAvailableYet("The translation"); };
  h.showCode = [](MainWindow&, const core::IniValues&) { notAvailableYet("The code viewer"); };
  // This is the only default that shows no box, because it is called while posts are stored rather
  // than from a user action.
  h.translateFollow = [](MainWindow&, std::string_view, std::string_view) {};
  return h;
}

}  // namespace

Hooks& hooks() {
  // The table is built once, on the first call, and the same object is returned every time after.
  static Hooks h = defaults();
  return h;
}

void resetHooks() { hooks() = defaults(); }

void notAvailableYet(const std::string& what) {
  core::ui().msgBox(what + " is not available yet.", "Postkeep", core::MsgIcon::Info);
}

}  // namespace postkeep::ui
