/*
 * Holds helpers shared by the small dialogs and their base, SmallDialog. SmallDialog is a
 * non-modal, always-on-top child of the main window. A subclass first makes its controls with
 * label, textBox, button and progressBar. It then calls place() to size and centre the dialog, and
 * run() to show it and wait in a nested event loop until it closes or is destroyed. Escape,
 * reject() and a spontaneous close while busy() all go through escape(). An event filter on the
 * main window reports that window's closing to mainWindowClosing().
 */
#include "ui/dialog_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <cmath>
#include <filesystem>

#include "core/settings.h"
#include "core/ui.h"
#include "ui/convert.h"
#include "ui/icons.h"
#include "ui/layout_scaling.h"
#include "ui/main_window.h"
#include "fetch/forum_table.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::ui {
namespace {

// One Latin-1 name serves as both object name and accessible name. The object name is what
// findChild and topLevelWindow look up.
template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setAccessibleName(QString::fromLatin1(name));
  return widget;
}

// Drops only blanks, not tabs or other whitespace.
QString withoutTrailingBlanks(QString text) {
  while (text.endsWith(QLatin1Char(' '))) text.chop(1);
  return text;
}

}  // namespace

void SNAPTOCTRL(const QString& window, const QString& control) {
  QWidget* w = topLevelWindow(window);
  // Nothing happens when the window is not open and visible, or when it has no child of that name.
  QWidget* c = w ? w->findChild<QWidget*>(control) : nullptr;
  if (!c) return;
  QCursor::setPos(c->mapToGlobal(c->rect().center()));
  w->activateWindow();
  c->setFocus(Qt::OtherFocusReason);
}

QString currentForumName() {
  const core::Settings& s = core::settings();
  // Only the first CWORKPHPBB.size() characters are compared, so a setting "ABC" matches the list
  // entry "ABC   " and yields "ABC".
  for (const std::string& name : s.AWORKPHPBB)
    if (name.compare(0, s.CWORKPHPBB.size(), s.CWORKPHPBB) == 0) return withoutTrailingBlanks(qs(name));
  return withoutTrailingBlanks(qs(s.CWORKPHPBB));
}

bool postTableRemoved(MainWindow& main) {
  const xbase::Table* table = main.postTable();
  if (!table) return false;
  std::error_code ec;
  // True only when exists() reports the file missing without an error; if the check itself fails,
  // the table counts as present.
  return !std::filesystem::exists(table->path(), ec) && !ec;
}

void replaceRemovedPostTable(MainWindow& main) {
  const xbase::Table* table = main.postTable();
  if (!table) return;
  const std::filesystem::path dbf = table->path();
  // The main window lets go of the table, and its work area is closed, before the side files are
  // moved.
  main.detachPostTable();
  xbase::workAreas().closeArea(fetch::kForumArea);
  // The memo and index files of the removed table stay, set aside under
  // names of their own, so that a new table can be made in their place.
  std::string kept;
  for (const char* extension : {".FPT", ".CDX"}) {
    std::filesystem::path file = dbf;
    file.replace_extension(extension);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) continue;
    std::filesystem::path aside;
    // For "F.DBF" this tries F_REMOVED.FPT, then F_REMOVED2.FPT, F_REMOVED3.FPT and so on until a
    // name is free. Because aside starts empty, the loop always makes at least one name.
    for (int n = 1; aside.empty() || std::filesystem::exists(aside, ec); ++n)
      aside = dbf.parent_path() / (dbf.stem().string() + "_REMOVED" + (n > 1 ? std::to_string(n) : "") + extension);
    // A failed rename is silent: that file is simply left out of the message.
    std::filesystem::rename(file, aside, ec);
    if (!ec) kept.append(" ").append(aside.filename().string());
  }
  std::string text = "The post table was removed while in use; a new, empty one takes its place.";
  if (!kept.empty()) text += " Its memo and index files were kept as" + kept + ".";
  core::ui().msgBox(text, dbf.string(), core::MsgIcon::Stop);
  main.DOCHANGEFORUM();
}

// Being a child of the main window, the dialog is deleted with it at the latest.
SmallDialog::SmallDialog(MainWindow& main, const QString& name, const QString& title)
    : QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint),
      main_(main) {
  setObjectName(name);
  setAccessibleName(name);
  setWindowTitle(title);
  setWindowIcon(icon(QStringLiteral("KESTREL")));
  setModal(false);
  setSizeGripEnabled(false);
  setFont(QFont(QStringLiteral("Arial"), 11));
  QPalette p = palette();
  // With BGFONT unset the background stays the style's own.
  if (QColor bg = colour(core::settings().BGFONT); bg.isValid()) p.setColor(QPalette::Window, bg);
  setPalette(p);
  setAutoFillBackground(true);
  // Lets eventFilter see the main window's Close event.
  main.installEventFilter(this);
}

void SmallDialog::place() {
  // The design layout is recorded before the size changes. placed_ is set first, so every later
  // resize lays the controls out again from that record. With zoom factors of 1.25 and 1.5 the
  // dialog becomes lround(316 × 1.25) = 395 by 160 × 1.5 = 240.
  GETLAYOUT(this);
  const ZoomFactors zoom = GETZOOMFACTOR();
  placed_ = true;
  setFixedSize(static_cast<int>(std::lround(kDialogDesignWidth * zoom.horizontal)),
               static_cast<int>(std::lround(kDialogDesignHeight * zoom.vertical)));
  LAYOUTADJUST(this, kDialogDesignWidth, kDialogDesignHeight);
  QRect frame = frameGeometry();
  // The centres of the two frames, title bars included, are made to coincide.
  frame.moveCenter(main_.frameGeometry().center());
  move(frame.topLeft());
}

void SmallDialog::run(const QString& snapTo) {
  // Guards against the dialog being deleted or closed while it is shown and snapped, so that the
  // loop is never entered for a dialog that is gone.
  QPointer<SmallDialog> self(this);
  show();
  raise();
  activateWindow();
  if (!snapTo.isEmpty()) SNAPTOCTRL(objectName(), snapTo);
  if (!self || !isVisible()) return;
  // The loop ends on closed, which only an accepted closeEvent emits, or on destruction. So run()
  // also returns when the dialog is deleted without closing.
  QEventLoop loop;
  connect(this, &SmallDialog::closed, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  loop.exec();
}

void SmallDialog::escape() { close(); }

void SmallDialog::mainWindowClosing() { close(); }

// The event is passed on, so the main window still closes; the dialog only reacts to it.
bool SmallDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &main_ && event->type() == QEvent::Close) mainWindowClosing();
  return QDialog::eventFilter(watched, event);
}

void SmallDialog::keyPressEvent(QKeyEvent* event) {
  // Only plain Escape is taken here; with modifiers the key goes to QDialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    escape();
    return;
  }
  QDialog::keyPressEvent(event);
}

void SmallDialog::closeEvent(QCloseEvent* event) {
  // The title bar's close button under running work asks as Escape does;
  // the work itself closes the window with close().
  if (event->spontaneous() && busy()) {
    event->ignore();
    escape();
    return;
  }
  // Only an accepted close emits closed, which ends run()'s loop.
  event->accept();
  emit closed();
}

void SmallDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Before place() has recorded the design layout, resizes leave the controls alone.
  if (placed_) LAYOUTADJUST(this, kDialogDesignWidth, kDialogDesignHeight);
}

// Closes instead of hiding, so closeEvent decides the outcome and closed reaches run()'s loop.
void SmallDialog::reject() { close(); }

void SmallDialog::paintDesignColours(QWidget* control) {
  const QColor background = colour(core::settings().BGFONT);
  const QColor text = colour(core::settings().FGFONT);
  QPalette p = control->palette();
  // A colour that is unset leaves its roles as they were. Highlight takes the text colour.
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
    if (background.isValid()) p.setColor(role, background);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::Highlight})
    if (text.isValid()) p.setColor(role, text);
  control->setPalette(p);
  control->setAutoFillBackground(true);
}

QLabel* SmallDialog::label(const char* name, const QString& text, int row, int col, int width, int height,
                           int points, bool designColours) {
  auto* l = named(new QLabel(text, this), name);
  l->setFont(QFont(QStringLiteral("Arial"), points));
  l->setGeometry(col, row, width, height);
  if (designColours) paintDesignColours(l);
  return l;
}

QLineEdit* SmallDialog::textBox(const char* name, const QString& text, int row, int col, int width, int height,
                                bool numeric) {
  auto* box = named(new QLineEdit(text, this), name);
  box->setFont(QFont(QStringLiteral("Arial"), 11));
  box->setGeometry(col, row, width, height);
  if (numeric) {
    // Whole numbers only, as a numeric text box takes them.
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), box));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  paintDesignColours(box);
  return box;
}

QPushButton* SmallDialog::button(const char* name, const QString& caption, const char* bitmap, bool pictureRight,
                                 int row, int col, int width, int height) {
  auto* b = named(new QPushButton(icon(QString::fromLatin1(bitmap)), caption, this), name);
  b->setFont(QFont(QStringLiteral("Arial"), 11));
  // Pictures are shown at 32 × 32.
  b->setIconSize(QSize(32, 32));
  // The picture follows the caption: the button is laid out right to left.
  if (pictureRight) b->setLayoutDirection(Qt::RightToLeft);
  b->setGeometry(col, row, width, height);
  return b;
}

QProgressBar* SmallDialog::progressBar(int row, int col, int width, int height) {
  auto* bar = named(new QProgressBar(this), "ProgressBar_1");
  // reset() leaves the bar showing no progress until a value in 1 to 100 is set. The bar stays
  // hidden until the work shows it.
  bar->setRange(1, 100);
  bar->reset();
  bar->setTextVisible(false);
  bar->setGeometry(col, row, width, height);
  paintDesignColours(bar);
  bar->hide();
  return bar;
}

}  // namespace postkeep::ui
