/*
 * Shows the IP information box. IP_INFO refuses a second request while one is waiting, and runs
 * tools::IP_INFO with a ServiceSlot whose wait a close of the main window cancels through an event
 * filter. It then shows the returned title and text in a modal box that stays on top and carries
 * the program's picture. When tools::IP_INFO gives no box, nothing is shown.
 */
#include "ui/ip_info_box.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include "tools/ip_info.h"
#include "ui/icons.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

// Cancels the call when the main window closes: the program is ending.
class CancelOnClose : public QObject {
 public:
  CancelOnClose(QWidget& watched, tools::ServiceSlot& slot) : slot_(slot) { watched.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) slot_.cancel();
    // Returning false lets the close event go on to the main window as usual.
    return false;
  }

 private:
  tools::ServiceSlot& slot_;
};

}  // namespace

QString ipInfoText(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void IP_INFO(MainWindow& main) {
  // Stays true for the whole wait, so choosing the menu entry again meanwhile returns at once.
  static bool asking = false;
  if (asking) return;
  asking = true;
  std::optional<tools::ServiceBox> box;
  {
    tools::ServiceSlot slot;
    CancelOnClose watch(main, slot);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    box = tools::IP_INFO(slot.start());
    QGuiApplication::restoreOverrideCursor();
  }
  asking = false;
  if (!box) return;

  QMessageBox shown(QMessageBox::NoIcon, QString::fromStdString(box->title), ipInfoText(box->text), QMessageBox::Ok,
                    QApplication::activeWindow());
  shown.setObjectName(QStringLiteral("MessageBox"));
  shown.setWindowIcon(icon(QStringLiteral("KESTREL")));
  shown.setIconPixmap(pixmap(QStringLiteral("KESTREL"), 48));
  shown.setWindowFlag(Qt::WindowStaysOnTopHint);
  shown.exec();
}

}  // namespace postkeep::ui
