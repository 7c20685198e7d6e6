// The entries of the main window that open windows built elsewhere: the
// download dialogs, the filter dialog, the table editors, the colour dialog,
// the translation window, the code viewer and the IP information box.
//
// This is the one place where those windows plug into the main window. Every
// hook starts as the "not available yet" box; the module that builds a window
// replaces its hook at start (before the main window's DOINIT), e.g.
//
//     ui::hooks().filterDialog = [](ui::MainWindow& w, int focus) { DOSETFILTERTO(w, focus); };
//
// The main window calls a hook each time its menu item, toolbar button, hot
// key or label is used, so a hook may be replaced at any time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/config_ini.h"

namespace postkeep::ui {

class MainWindow;

struct Hooks {
  // F7, context menu "&Download (F7)", toolbar MYGO: the range download
  // dialog "DlRange" (fetch::DOWNLOADRANGE drives it through the download
  // view).
  std::function<void(MainWindow&)> rangeDownload;
  // Context menu "re-new ALL C&ODE of Forum", toolbar MYALLCODE: the code
  // refresh dialog "DlRenewCode" (fetch::DOWNLOADRENEWCODE).
  std::function<void(MainWindow&)> renewCode;
  // Ctrl+F, context menu "SET &Filter (CTRL+F)", toolbar MYFILTER (focus 1),
  // a click on SEEK_KEYWORD (1) or SEEK_AUTHOR (2): the filter dialog
  // "FilterFor" (DOSETFILTERTO with the focus number).
  std::function<void(MainWindow&, int focus)> filterDialog;
  // Menu "&Database": the three table editors, given the toolbar divisor,
  // and the colour dialog.
  std::function<void(MainWindow&, int toolbarDivisor)> editForums;   // "&phpBB"
  std::function<void(MainWindow&, int toolbarDivisor)> editSigns;    // "&HTML Sign"
  std::function<void(MainWindow&, int toolbarDivisor)> editAuthors;  // "&Autor"
  std::function<void(MainWindow&)> colours;                          // "&Color"
  // Menu "&About", "&IP Info": the IP information box.
  std::function<void(MainWindow&)> ipInfo;
  // Context menu "&Translate MEMO", toolbar MYTRANSLATE: the translation
  // window "TranslateMemo" with the geometry and font size read at start.
  std::function<void(MainWindow&, const core::IniValues& atStart)> translate;
  // F5 and a click on SHOW_CODE: the code viewer "SHOWMEMO" (SHOWMEMOCODE)
  // with the geometry and font size read at start.
  std::function<void(MainWindow&, const core::IniValues& atStart)> showCode;
  // Called by FORUM_STORE while the translation window is open: translate
  // this body into this language. Nothing by default (no translation window).
  std::function<void(MainWindow&, std::string_view body, std::string_view language)> translateFollow;
};

// The hooks, each set to the "not available yet" box until replaced.
Hooks& hooks();
// Sets every hook back to that box (tests).
void resetHooks();

// The box of an entry whose window is not there yet: "<what> is not
// available yet." titled "Postkeep".
void notAvailableYet(const std::string& what);

}  // namespace postkeep::ui
