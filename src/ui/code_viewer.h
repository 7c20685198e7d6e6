// The code viewer "SHOWMEMO": the program code quoted in the current post
// (the post's CODE) in a resizable, read-only window beside the main window.
// While it is open the main window's FORUM_STORE refills it with every new
// current post and makes it fully opaque for a post with code, else
// NTRANSPARENT % opaque; its menu "&Transparency" sets NTRANSPARENT.
#pragma once

#include "core/config_ini.h"
#include "ui/memo_window.h"

namespace postkeep::ui {

class CodeViewer : public MemoWindow {
  Q_OBJECT

 public:
  CodeViewer(MainWindow& main, const core::IniValues& atStart);
  ~CodeViewer() override;

  // The open viewer, nullptr when none.
  static CodeViewer* current();
  // SHOWMEMOFORM: opens the viewer, fully opaque, on the current post's
  // code at the place and size read at start, or refills the open one and
  // brings it to the front. Returns at once.
  static void SHOWMEMOFORM(MainWindow& main, const core::IniValues& atStart);

  // Shows the current post's code.
  void showCurrentCode();
};

}  // namespace postkeep::ui
