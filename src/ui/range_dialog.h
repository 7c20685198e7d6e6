// The range download dialog "DlRange": the first and last topic of the range
// (proposed around the highest stored topic), "&Go", then the run's progress
// bar and its "Time left : " in place of the button; Escape asks
// "Break Download ?" while the run goes on and closes the dialog otherwise.
#pragma once

#include <cstdint>

#include "ui/dialog_window.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace postkeep::ui {

class RangeDialog : public SmallDialog {
  Q_OBJECT

 public:
  // Ranges above this many topics are asked about before they run.
  static constexpr int64_t kAskAboveTopics = 10000;

  RangeDialog(MainWindow& main, int64_t first, int64_t last, uint32_t bottomRecNo);
  ~RangeDialog() override;

  // The open dialog, nullptr when none.
  static RangeDialog* current();
  // Shows the dialog proposing first..last and returns when it has closed
  // (the window of DOWNLOADRANGE).
  static void showDialog(MainWindow& main, int64_t first, int64_t last, uint32_t bottomRecNo);

  // The run began: the button hidden and disabled, the progress bar at 0 and
  // shown, the info label shown.
  void runStarted();
  // INCREMENTPROGRESSBAR: the progress bar one step on.
  void incrementProgress();
  // SAYINFO: the info label.
  void sayInfo(const QString& text);

 protected:
  // BREAKDOWNLOAD.
  void escape() override;
  bool busy() const override;
  void mainWindowClosing() override;

 private:
  // "&Go": the range read and checked, then DODOWNLOADNOW.
  void go();

  uint32_t bottomRecNo_;
  int steps_ = 0;
  QLineEdit* from_ = nullptr;
  QLineEdit* to_ = nullptr;
  QLabel* info_ = nullptr;
  QPushButton* go_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

}  // namespace postkeep::ui
