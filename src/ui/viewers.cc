/*
 * Fills the main window's hooks with the viewer windows.
 */
#include "ui/viewers.h"

#include "ui/code_viewer.h"
#include "ui/hooks.h"
#include "ui/ip_info_box.h"
#include "ui/translate_window.h"

namespace postkeep::ui {

void registerViewers() {
  Hooks& h = hooks();
  h.translate = &TranslateWindow::TRANSLATEMEMOFORM;
  // Retranslates only into a window that is already open; with none open it does nothing.
  h.translateFollow = [](MainWindow&, std::string_view body, std::string_view language) {
    if (TranslateWindow* window = TranslateWindow::current()) window->translate(body, language);
  };
  h.showCode = &CodeViewer::SHOWMEMOFORM;
  h.ipInfo = &IP_INFO;
}

}  // namespace postkeep::ui
