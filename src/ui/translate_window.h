// The translation window "TranslateMemo": the current post's body translated
// by the translation service (tools::TRANSLATEBYGOOGLE) into the language
// CTRANSLATECP, again on every change of the current post while the window
// is open, or the clipboard's text on Ctrl+V.
//
// The window never waits for the service in a way that freezes anything:
// a translation is asked for from the program's event loop, and while its
// reply is on its way every window keeps working. Only the newest request
// counts: one made while a translation is under way ends the older call,
// and closing the window ends the call it waits for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/config_ini.h"
#include "tools/service_call.h"
#include "ui/memo_window.h"

namespace postkeep::ui {

class TranslateWindow : public MemoWindow {
  Q_OBJECT

 public:
  TranslateWindow(MainWindow& main, const core::IniValues& atStart);
  ~TranslateWindow() override;

  // The open window, nullptr when none.
  static TranslateWindow* current();
  // TRANSLATEMEMOFORM: opens the window at the place and size read at start
  // (the init translates the current post), or has the open one translate
  // the current post again and brings it to the front. Returns at once.
  static void TRANSLATEMEMOFORM(MainWindow& main, const core::IniValues& atStart);

  // Translates the text into the language, soon: the text in the box is
  // replaced by the translation, or stays when the service fails (its box
  // says why).
  void translate(std::string_view text, std::string_view language);
  // ONINITTRANSLATE: the current post's body into CTRANSLATECP.
  void ONINITTRANSLATE();
  // FROMCLIPBOARD (Ctrl+V): the clipboard's text into CTRANSLATECP; nothing
  // when the clipboard holds no text.
  void FROMCLIPBOARD();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Request {
    std::string text, language;
  };
  void runRequests();

  tools::ServiceSlot slot_;
  std::optional<Request> pending_;
  bool running_ = false;    // runRequests is under way
  bool scheduled_ = false;  // runRequests is due from the event loop
};

}  // namespace postkeep::ui
