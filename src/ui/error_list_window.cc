/*
 * Shows error entries in a window placed to the right of the main window. Only one such window
 * exists at a time: a function-local QPointer remembers it and turns null when Qt deletes it on
 * close. LISTLOG either focuses that window or creates one, then blocks in a local event loop
 * until the window is destroyed. The constructor fills the list through DOINITLIST. Activating a
 * row passes its one-based position to fetch::DOGOTOTREAD. The button passes every entry to
 * fetch::REREADTHREAD and then closes the window.
 */
#include "ui/error_list_window.h"

#include <QEventLoop>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include "core/settings.h"
#include "ui/convert.h"
#include "ui/icons.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

QPointer<ErrorListWindow>& openWindow() {
  // The QPointer turns null once the window is destroyed, so a closed window is never returned as
  // the open one.
  static QPointer<ErrorListWindow> window;
  return window;
}

}  // namespace

ErrorListWindow::ErrorListWindow(MainWindow& main, std::vector<fetch::ErrorEntry> entries)
    : QDialog(&main, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      main_(main),
      entries_(std::move(entries)) {
  setObjectName(QStringLiteral("ListLog"));
  setAccessibleName(QStringLiteral("ListLog"));
  setWindowTitle(QStringLiteral("Error List"));
  setWindowIcon(icon(QStringLiteral("KESTREL")));
  // The window deletes itself on close, and that deletion both ends the event loop in LISTLOG and
  // clears openWindow().
  setAttribute(Qt::WA_DeleteOnClose);

  const QRect frame = main.frameGeometry();
  const int height = main.height();
  const int fontSize = main.browse()->font().pointSize();
  // The window sits flush with the right edge of the main window's frame, top-aligned and as tall
  // as the main window; a frame at x 100 and width 800 puts it at x 900.
  move(frame.x() + frame.width(), frame.y());
  setFixedSize(300, height);

  QPalette p = palette();
  // Each settings colour replaces the palette entry only when it converts to a valid QColor;
  // otherwise the default colour stays.
  if (QColor bg = colour(core::settings().BGFONT); bg.isValid()) {
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::Base, bg);
  }
  if (QColor fg = colour(core::settings().FGFONT); fg.isValid()) {
    p.setColor(QPalette::WindowText, fg);
    p.setColor(QPalette::Text, fg);
  }
  setPalette(p);
  setAutoFillBackground(true);

  // A non-positive point size, as a pixel-sized font reports, falls back to 11.
  QFont font(QStringLiteral("Arial"), fontSize > 0 ? fontSize : 11);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("List_1"));
  list_->setAccessibleName(QStringLiteral("List_1"));
  list_->setFont(font);
  // The list leaves room below for the button, and the floor of 40 keeps it usable when the main
  // window is short: height 150 gives 40 rather than 17.
  list_->setGeometry(10, 10, 269, std::max(40, height - 133));
  list_->hide();
  // Double-click and activation both look up the same current row.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { DOGOTOTREAD(); });
  connect(list_, &QListWidget::itemActivated, this, [this] { DOGOTOTREAD(); });

  button_ = new QPushButton(QStringLiteral("&re-Read all listed Thread"), this);
  button_->setObjectName(QStringLiteral("Button_1"));
  button_->setAccessibleName(QStringLiteral("Button_1"));
  button_->setFont(font);
  // The empty palette keeps the button in default colours instead of the settings colours set on
  // the window.
  button_->setPalette(QPalette());
  // The button sits 100 pixels above the bottom edge and never higher than y 50.
  button_->setGeometry(10, std::max(50, height - 100), 260, 50);
  connect(button_, &QPushButton::clicked, this, [this] { REREADTHREAD(); });

  // Escape closes the window (QDialog's own Escape would only reject it).
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QDialog::close);
  DOINITLIST();
}

ErrorListWindow* ErrorListWindow::current() { return openWindow(); }

void ErrorListWindow::LISTLOG(MainWindow& main, const std::vector<fetch::ErrorEntry>& entries) {
  // A second call while the window exists returns at once instead of opening another window or
  // nesting another loop.
  if (ErrorListWindow* existing = openWindow()) {
    existing->list_->setFocus();
    existing->activateWindow();
    main.pumpEvents();
    return;
  }
  auto* window = new ErrorListWindow(main, entries);
  // The window is registered before the loop starts, so a call made during exec finds it.
  openWindow() = window;
  QEventLoop loop;
  connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  window->list_->setFocus();
  loop.exec();
}

void ErrorListWindow::DOINITLIST() {
  list_->clear();
  for (const fetch::ErrorEntry& entry : entries_) list_->addItem(QString::fromStdString(entry.text));
  list_->show();
  if (list_->count() > 0) list_->setCurrentRow(0);
}

void ErrorListWindow::DOGOTOTREAD() {
  // currentRow is -1 with no selection, which makes item 0 and is rejected; otherwise the fetch
  // side gets a one-based position, so row 0 becomes 1.
  const int item = list_->currentRow() + 1;
  if (item < 1) return;
  fetch::DOGOTOTREAD(entries_, item);
}

void ErrorListWindow::REREADTHREAD() {
  if (main_.writingRunning()) return;
  // The guard notices whether the window was destroyed while the reread ran, so close() is called
  // only on a living window.
  QPointer<ErrorListWindow> self(this);
  main_.beginLongWork();
  fetch::REREADTHREAD(entries_);
  main_.endLongWork();
  if (self) close();
}

void ErrorListWindow::removeItem(std::size_t index) {
  // Indexes past the list are ignored; takeItem hands the item back to the caller, so it is
  // deleted here.
  if (index < static_cast<std::size_t>(list_->count())) delete list_->takeItem(static_cast<int>(index));
}

}  // namespace postkeep::ui
