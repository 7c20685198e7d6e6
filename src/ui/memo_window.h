// The base of the two text windows opened beside the main window, the
// translation window "TranslateMemo" and the code viewer "SHOWMEMO": a
// resizable window filled by one read-only text box whose links open through
// the main window's DOLINK; a status bar "StatusBar" whose one item shows the
// caret's row and column (SHOWROWCOL); the window's context menu with
// "&Copy to Clipboard" (RTF2CLIP); Escape closes it and F1 does nothing. It
// opens at the place and size Config.ini gave at start and offers its
// current place and size to "&Save CONFIG.INI" while it is open. It closes
// with the main window.
#pragma once

#include <QMainWindow>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/config_ini.h"

class QLabel;
class QMenu;

namespace postkeep::ui {

class LinkBox;
class MainWindow;

// What tells the two windows apart.
struct MemoWindowKind {
  const char* name;     // window name, also the Config.ini geometry's window
  const char* caption;
  const char* box;      // name of the text box
  const char* copy;     // RTF2CLIP's name of the box
  // The window's place and size among the values of Config.ini.
  std::string core::IniValues::*row;
  std::string core::IniValues::*col;
  std::string core::IniValues::*width;
  std::string core::IniValues::*height;
};

class MemoWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window at the place and size, and with the font size, of the
  // Config.ini values read at start.
  MemoWindow(MainWindow& main, const MemoWindowKind& kind, const core::IniValues& atStart);
  ~MemoWindow() override;

  // The open window of that name (the newest made and not closed), nullptr
  // when none.
  static MemoWindow* openWindow(const char* name);

  LinkBox* box() const { return box_; }
  // Whether the window has been closed (it is deleted soon after).
  bool closing() const { return closing_; }
  // Shows the window and gives its box the focus.
  void open();
  // Brings the open window to the front.
  void bringToFront();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Adds a hot key of the window.
  void addHotKey(const QKeySequence& key, const char* name, std::function<void()> action);

  MainWindow& main_;

 private:
  std::optional<core::WindowGeometry> geometryForIni() const;

  MemoWindowKind kind_;
  LinkBox* box_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  bool closing_ = false;
};

// RTF_ROWCOL: the caret's line (from 1, counting the lines as the box has
// wrapped them) and column (from 0, within that line) in the rich-text box
// `control` of the window `window`; nullopt when there is no such box.
std::optional<std::pair<int, int>> RTF_ROWCOL(const QString& window, const QString& control);
// SHOWROWCOL: writes "Row " n " / Col " m for that box's caret into item 1
// of the window's status bar.
void SHOWROWCOL(const QString& window, const QString& control);

}  // namespace postkeep::ui
