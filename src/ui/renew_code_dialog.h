// The code refresh dialog "DlRenewCode": "press GO to start", then the run
// renews every topic that has a post with code, with progress, the time left
// and "&Abort" in place of "&Go"; Escape and Abort ask "Break Download ?"
// while it runs, Escape closes the idle dialog.
#pragma once

#include "ui/dialog_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace postkeep::ui {

class RenewCodeDialog : public SmallDialog {
  Q_OBJECT

 public:
  explicit RenewCodeDialog(MainWindow& main);
  ~RenewCodeDialog() override;

  // The open dialog, nullptr when none.
  static RenewCodeDialog* current();
  // Shows the dialog and returns when it has closed (the window of
  // DOWNLOADRENEWCODE).
  static void showDialog(MainWindow& main);

  // The run began: "&Go" hidden and disabled, "&Abort" shown and enabled,
  // the progress bar at 0 and shown.
  void runStarted();
  // The loop is through: "&Abort" disabled and hidden.
  void runEnded();
  // SAYTIMEINFO: the info label.
  void sayInfo(const QString& text);

 protected:
  // BREAKDOWNLOAD of the code refresh.
  void escape() override;
  bool busy() const override { return going_; }
  void mainWindowClosing() override;

 private:
  // "&Go": NEWFWCODE, then the dialog closed.
  void go();

  bool going_ = false;
  QLabel* info_ = nullptr;
  QPushButton* go_ = nullptr;
  QPushButton* abort_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

}  // namespace postkeep::ui
