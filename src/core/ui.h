// What the engine needs from a screen. The GUI implements it with Qt; the
// command line on the terminal; tests with a recorder.
#pragma once

#include <string>
#include <string_view>

namespace postkeep::core {

enum class MsgIcon { Info, Stop, Exclamation, Error, Question };

class Ui {
 public:
  virtual ~Ui() = default;

  // A message box that waits for the user.
  virtual void msgBox(std::string_view text, std::string_view title, MsgIcon icon) = 0;
  // A message box that closes itself after `ms` milliseconds.
  virtual void msgBoxTimed(std::string_view text, std::string_view title, MsgIcon icon, int ms) = 0;
  // A yes/no question; true for yes.
  virtual bool msgYesNo(std::string_view text, std::string_view title) = 0;

  // The status line: sets the icon by keyword ("ICOGO", "ICOERROR", "ICORELOAD",
  // "ICOREDO", "ICOCLEAN", "ICONONE" clears it, "TEXT" or any other word keeps
  // it), then the text. Does not pump events; SAYBARTEXT does.
  virtual void statusLine(std::string_view text, std::string_view icon) = 0;

  // Lets pending window events run (keeps windows painted, serves stop keys).
  virtual void pumpEvents() = 0;

  // "WAIT" for the busy cursor, "ARROW" or "" for the normal one.
  virtual void setCursor(std::string_view kind) = 0;
};

// The default screen of the command line and of tests: message boxes go to
// stderr as "[title] text" (timed boxes likewise), yes/no questions are
// answered from a settable default (no), the status line is silent unless
// switched on, and there are no events to pump.
class TerminalUi : public Ui {
 public:
  void msgBox(std::string_view text, std::string_view title, MsgIcon icon) override;
  void msgBoxTimed(std::string_view text, std::string_view title, MsgIcon icon, int ms) override;
  bool msgYesNo(std::string_view text, std::string_view title) override;
  void statusLine(std::string_view text, std::string_view icon) override;
  void pumpEvents() override {}
  void setCursor(std::string_view) override {}

  void setYesAnswer(bool yes) { yes_answer_ = yes; }
  void setShowStatus(bool show) { show_status_ = show; }

 private:
  bool yes_answer_ = false;
  bool show_status_ = false;
};

// A screen that shows nothing and answers no: for benchmarks and fuzzing.
class QuietUi final : public Ui {
 public:
  void msgBox(std::string_view, std::string_view, MsgIcon) override {}
  void msgBoxTimed(std::string_view, std::string_view, MsgIcon, int) override {}
  bool msgYesNo(std::string_view, std::string_view) override { return false; }
  void statusLine(std::string_view, std::string_view) override {}
  void pumpEvents() override {}
  void setCursor(std::string_view) override {}
};

// The one terminal screen (to change its answer or status switch).
TerminalUi& terminalUi();

// The program's screen. Defaults to terminalUi().
Ui& ui();
// Replaces it (the GUI at start, tests); nullptr restores the default.
void setUi(Ui* ui);

// The status line with its event pump (SAYBARTEXT).
void SAYBARTEXT(std::string_view text = {}, std::string_view icon = "TEXT");

}  // namespace postkeep::core
