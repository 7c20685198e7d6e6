/*
 * Builds and drives the code refresh dialog. The constructor lays out the info label, the Go and
 * Abort buttons in one spot and the progress bar, and registers the dialog as the open one.
 * showDialog runs it modally until it closes. Go calls NEWFWCODE and then closes the dialog.
 * runStarted, sayInfo and runEnded switch the buttons and update the label during a run, and
 * going_ marks a run under way for busy() and for the stop request sent when the main window
 * closes.
 */
#include "ui/renew_code_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "fetch/code_refresh.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

// A function-local static QPointer, so the registration clears itself when the dialog is destroyed
// and current() then yields nullptr.
QPointer<RenewCodeDialog>& openDialog() {
  static QPointer<RenewCodeDialog> dialog;
  return dialog;
}

}  // namespace

RenewCodeDialog::RenewCodeDialog(MainWindow& main)
    : SmallDialog(main, QStringLiteral("DlRenewCode"), currentForumName()) {
  info_ = label("Label_INFO", QStringLiteral("press GO to start"), 20, 20, 270, 46, 20);
  info_->setToolTip(QStringLiteral("can take much Time ..."));
  go_ = button("Button_Go", QStringLiteral("&Go"), "MYGO", true, 94, 20, 270, 46);
  go_->setDefault(true);
  connect(go_, &QPushButton::clicked, this, &RenewCodeDialog::go);
  // Abort has the same geometry as Go and stays hidden until runStarted swaps the two.
  abort_ = button("Button_Abort", QStringLiteral("&Abort"), "MYSTOP", false, 94, 20, 270, 46);
  abort_->hide();
  connect(abort_, &QPushButton::clicked, this, [] { fetch::dlallcod::BREAKDOWNLOAD(); });
  bar_ = progressBar(144, 4, 310, 5);
  place();
  openDialog() = this;
}

RenewCodeDialog::~RenewCodeDialog() = default;

RenewCodeDialog* RenewCodeDialog::current() { return openDialog(); }

void RenewCodeDialog::showDialog(MainWindow& main) {
  // The dialog lives on the stack and run returns only after it has closed, so the open-dialog
  // pointer is cleared when this function ends.
  RenewCodeDialog dialog(main);
  dialog.run(QStringLiteral("Button_Go"));
}

void RenewCodeDialog::go() {
  // A second Go while the run is under way is ignored.
  if (going_) return;
  QPointer<RenewCodeDialog> self(this);
  going_ = true;
  fetch::NEWFWCODE();
  // NEWFWCODE may end with this dialog destroyed, so no member is touched when the QPointer has
  // gone null.
  if (!self) return;
  going_ = false;
  if (postTableRemoved(main())) replaceRemovedPostTable(main());
  // self is checked again because replaceRemovedPostTable runs in between.
  if (self && isVisible()) close();
}

void RenewCodeDialog::runStarted() {
  go_->setEnabled(false);
  go_->hide();
  abort_->setEnabled(true);
  abort_->show();
  abort_->setFocus();
  bar_->reset();
  bar_->show();
}

void RenewCodeDialog::runEnded() {
  abort_->setEnabled(false);
  abort_->hide();
}

void RenewCodeDialog::sayInfo(const QString& text) { info_->setText(text); }

void RenewCodeDialog::escape() { fetch::dlallcod::BREAKDOWNLOAD(); }

void RenewCodeDialog::mainWindowClosing() {
  // Only a running refresh gets the stop flag; the dialog is closed in either case.
  if (going_) fetch::codeRefreshFlags().stopRequest = true;
  close();
}

}  // namespace postkeep::ui
