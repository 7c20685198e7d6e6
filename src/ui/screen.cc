/*
 * Implements the desktop message boxes through one modal QMessageBox helper. msgBox, msgBoxTimed
 * and msgYesNo differ only in their buttons, default button and timeout, and the core icon kind is
 * mapped to the nearest Qt icon. pumpEvents lets pending events run.
 */
#include "ui/screen.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "ui/convert.h"
#include "ui/icons.h"

namespace postkeep::ui {
namespace {

// Stop and Error both map to Critical; a value outside the enum falls through to NoIcon.
QMessageBox::Icon boxIcon(core::MsgIcon icon) {
  switch (icon) {
    case core::MsgIcon::Info: return QMessageBox::Information;
    case core::MsgIcon::Exclamation: return QMessageBox::Warning;
    case core::MsgIcon::Question: return QMessageBox::Question;
    case core::MsgIcon::Stop:
    case core::MsgIcon::Error: return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// Shows the box modally; `ms` above 0 closes it after that time.
int runBox(std::string_view message, std::string_view title, QMessageBox::Icon icon,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton, int ms) {
  QMessageBox box(icon, qs(title), qs(message), buttons, QApplication::activeWindow());
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setWindowIcon(ui::icon(QStringLiteral("KESTREL")));
  box.setDefaultButton(defaultButton);
  // With a No button, Escape returns No, which msgYesNo reads as not Yes.
  if (buttons & QMessageBox::No) box.setEscapeButton(QMessageBox::No);
  if (ms > 0) {
    // The guard turns the timer's lambda into a no-op once the box is gone, and the timer's
    // context is the box itself, so it does not fire after the box is destroyed.
    QPointer<QMessageBox> guard(&box);
    QTimer::singleShot(ms, &box, [guard] {
      // done(Ok) ends exec with Ok as the result, the same as pressing the button.
      if (guard) guard->done(QMessageBox::Ok);
    });
  }
  return box.exec();
}

}  // namespace

void Screen::msgBox(std::string_view message, std::string_view title, core::MsgIcon icon) {
  runBox(message, title, boxIcon(icon), QMessageBox::Ok, QMessageBox::Ok, 0);
}

void Screen::msgBoxTimed(std::string_view message, std::string_view title, core::MsgIcon icon, int ms) {
  runBox(message, title, boxIcon(icon), QMessageBox::Ok, QMessageBox::Ok, ms);
}

bool Screen::msgYesNo(std::string_view message, std::string_view title) {
  // Any result other than Yes, including a box closed from its title bar, reads as false.
  return runBox(message, title, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, 0) ==
         QMessageBox::Yes;
}

void Screen::pumpEvents() { QCoreApplication::processEvents(); }

}  // namespace postkeep::ui
