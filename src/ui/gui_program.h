// The desktop program: the same start-up as postkeep-cli, then the main
// window and its event loop.
//
//   postkeep [--home DIR] [/D] [/T]
//
// DIR is the program folder (default: the current folder), which becomes the
// working directory: Config.ini, the configuration tables, postkeep.ini and
// the debug log live there. Only the first two characters of a switch count,
// in any case.
#pragma once

#include <memory>

#include "core/startup.h"

namespace postkeep::ui {

class MainWindow;
class WindowDownloadView;

// The desktop after the start-up: the main window with its download view,
// installed as the program's screen, download view and Config.ini geometry,
// with table waits that keep the windows painted. The program and the window
// benchmark open it the same way.
class Session {
 public:
  explicit Session(const core::StartResult& started);
  ~Session();  // takes every registration back
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  MainWindow& window() { return *window_; }
  WindowDownloadView& downloadView() { return *view_; }
  // Centred at the design size, shown, then DOINIT (the saved forum, size and
  // place, the newest post).
  void open();

 private:
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<WindowDownloadView> view_;
};

// Runs the program; returns its exit code (0 after the window was closed or
// when another copy was brought to the front, 1 when the connectivity check
// failed or the program folder is missing, the code of an ended start-up).
int runGui(int& argc, char** argv);

}  // namespace postkeep::ui
