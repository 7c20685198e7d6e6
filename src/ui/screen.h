// Message boxes on the desktop: the program's screen before the main window
// exists (start-up messages, the second-copy notice) and the base of the main
// window's screen.
#pragma once

#include "core/ui.h"

namespace postkeep::ui {

class Screen : public core::Ui {
 public:
  // A modal box with the program's icon, owned by the active window; the
  // title is the box's window title, the icon its kind (information, stop,
  // exclamation, error, question).
  void msgBox(std::string_view text, std::string_view title, core::MsgIcon icon) override;
  // The same box, closing itself after `ms` milliseconds.
  void msgBoxTimed(std::string_view text, std::string_view title, core::MsgIcon icon, int ms) override;
  // Yes and No buttons; No is the default (Escape answers No).
  bool msgYesNo(std::string_view text, std::string_view title) override;
  // There is no status line without the main window.
  void statusLine(std::string_view, std::string_view) override {}
  // Runs pending events of every window.
  void pumpEvents() override;
  void setCursor(std::string_view) override {}
};

}  // namespace postkeep::ui
