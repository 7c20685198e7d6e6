/*
 * Routes the program's messages through one replaceable Ui pointer, falling back to a terminal
 * screen that writes boxes and answers to stderr.
 */
#include "core/ui.h"

#include <iostream>

namespace postkeep::core {

void TerminalUi::msgBox(std::string_view text, std::string_view title, MsgIcon) {
  std::cerr << "[" << title << "] " << text << "\n";
}

void TerminalUi::msgBoxTimed(std::string_view text, std::string_view title, MsgIcon icon, int) {
  msgBox(text, title, icon);
}

bool TerminalUi::msgYesNo(std::string_view text, std::string_view title) {
  // Echoes the preset answer after the question.
  std::cerr << "[" << title << "] " << text << (yes_answer_ ? " -> Yes\n" : " -> No\n");
  return yes_answer_;
}

void TerminalUi::statusLine(std::string_view text, std::string_view icon) {
  if (!show_status_) return;
  std::cerr << "status";
  // An empty icon or "TEXT" prints no icon part.
  if (!icon.empty() && icon != "TEXT") std::cerr << " (" << icon << ")";
  std::cerr << ": " << text << "\n";
}

namespace {

Ui*& current() {
  static Ui* ui = nullptr;
  return ui;
}

}  // namespace

TerminalUi& terminalUi() {
  static TerminalUi instance;
  return instance;
}

// The pointer is read on every call, so setUi takes effect at once.
Ui& ui() {
  Ui* u = current();
  return u ? *u : terminalUi();
}

void setUi(Ui* ui) { current() = ui; }

void SAYBARTEXT(std::string_view text, std::string_view icon) {
  try {
    ui().statusLine(text, icon);
  } catch (...) {
    // The status line may be gone (window closing); the work goes on.
  }
  // Pumping stays outside the try, so events still run when the status line throws.
  ui().pumpEvents();
}

}  // namespace postkeep::core
