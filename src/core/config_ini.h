// Config.ini: window geometry and a few preferences, in the current working
// directory, written in the Windows profile format (see profile.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace postkeep::core {

inline constexpr const char* kConfigIni = "Config.ini";

// The sixteen values of Config.ini, as text, in the order they are written.
struct IniValues {
  std::string Row = "0", Col = "0", Width = "1024", Height = "800", Forum = "HMG Forum";
  std::string MemoRow = "0", MemoCol = "0", MemoWidth = "1024", MemoHeight = "800", FontSize = "16";
  std::string TranslateRow = "0", TranslateCol = "1024", TranslateWidth = "1024", TranslateHeight = "800";
  std::string TranslateCP = "DE";
  std::string Transparency = "85";
  friend bool operator==(const IniValues&, const IniValues&) = default;
};

// LOADCONFIG: when Config.ini is missing, creates it as an empty UTF-16 LE
// file with a byte-order mark and writes the sixteen values unchanged,
// section by section (MAINWINDOW, CODEWINDOW, TRANSLATEWINDOW, TRANSPARENCY);
// nothing is read. When it exists, replaces all sixteen with the values read
// from it; a missing key reads as empty text. A file that exists but cannot be
// read shows "Config.ini cannot be read" with the operating-system error
// number (title "Config.ini") and every value becomes empty. A new file that
// cannot be written shows "Config.ini cannot be written" likewise.
void LOADCONFIG(IniValues& values);

// Window geometry {row, col, width, height} of an open window.
struct WindowGeometry {
  int row = 0, col = 0, width = 0, height = 0;
};
// Window names known to DOSAVEINI.
inline constexpr const char* kMainWindow = "FORUM";
inline constexpr const char* kCodeWindow = "SHOWMEMO";
inline constexpr const char* kTranslateWindow = "TranslateMemo";
// A window registers a provider while it exists and removes it (nullptr)
// when it closes; a provider may also answer nullopt when the window is gone.
using GeometryProvider = std::function<std::optional<WindowGeometry>()>;
void setWindowGeometryProvider(const std::string& window, GeometryProvider provider);
std::optional<WindowGeometry> windowGeometry(const std::string& window);

// DOSAVEINI, the action of "&Save CONFIG.INI": deletes Config.ini and calls
// LOADCONFIG with: the main window's current geometry (the values passed stay
// when no main window is registered, as in the command line); the code
// viewer's and translation window's current geometry when those are open,
// else the values passed (those read at start); FontSize as passed; Forum
// from CWORKPHPBB, TranslateCP from CTRANSLATECP and Transparency from
// NTRANSPARENT. When the file cannot be deleted, LOADCONFIG reads it back
// instead and nothing is written. Returns the values LOADCONFIG ended with.
IniValues DOSAVEINI(const IniValues& atStart);

}  // namespace postkeep::core
