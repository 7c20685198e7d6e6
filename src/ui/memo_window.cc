/*
 * Builds the text windows opened beside the main window, and the free functions that report a
 * rich-text box's caret position. The constructor names and styles each control, sends the box's
 * link clicks to the main window and its caret moves to SHOWROWCOL. It then registers the window
 * in a table keyed by kind name and as that kind's geometry provider for Config.ini. Closing
 * undoes both registrations once, guarded by closing_, and never removes what a newer window of
 * the same kind put there. Watching the main window's events lets a close there close this window
 * first.
 */
#include "ui/memo_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <map>

#include "core/settings.h"
#include "core/startup.h"
#include "ui/icons.h"
#include "ui/link_box.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

// The first top-level widget whose objectName matches wins; RTF_ROWCOL and SHOWROWCOL find windows
// only through the names the constructor sets with named().
QWidget* namedWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name) return w;
  return nullptr;
}

// Gives one text to both objectName and accessible name and returns the widget, so a control can
// be made and named in one expression.
template <class W>
W* named(W* widget, const QString& name) {
  widget->setObjectName(name);
  widget->setAccessibleName(name);
  return widget;
}

// A number of Config.ini, or the fallback when it gives none above 0 (a
// window of no size could not be found again on the screen).
int positive(const std::string& text, int fallback) {
  const long value = core::leadingNumber(text);
  return value > 0 ? static_cast<int>(value) : fallback;
}

// The table lives in a function-local static; QPointer turns null once its window is deleted, so
// openWindow then gives nullptr rather than a dangling pointer.
std::map<std::string, QPointer<MemoWindow>>& openWindows() {
  static std::map<std::string, QPointer<MemoWindow>> windows;
  return windows;
}

}  // namespace

MemoWindow::MemoWindow(MainWindow& main, const MemoWindowKind& kind, const core::IniValues& atStart)
    : QMainWindow(&main, Qt::Window), main_(main), kind_(kind) {
  const QString name = QString::fromLatin1(kind.name);
  named(this, name);
  setWindowTitle(QString::fromLatin1(kind.caption));
  setWindowIcon(icon(QStringLiteral("KESTREL")));
  setAttribute(Qt::WA_DeleteOnClose);
  const core::Rgb background = core::settings().BGFONT;
  if (!background.unset()) {
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(background.r, background.g, background.b));
    setPalette(p);
  }

  box_ = named(new LinkBox(this), QString::fromLatin1(kind.box));
  box_->setFont(QFont(QStringLiteral("Arial"), positive(atStart.FontSize, 16)));
  box_->setPalette(QApplication::palette());
  setCentralWidget(box_);
  connect(box_, &LinkBox::linkClicked, this, [this](const QString& link) { main_.DOLINK(link.toStdString()); });
  const QString boxName = box_->objectName();
  // The names are captured by value, and SHOWROWCOL looks the window and box up again at each
  // caret move.
  connect(box_, &QTextEdit::cursorPositionChanged, this, [name, boxName] { SHOWROWCOL(name, boxName); });
  box_->installEventFilter(this);

  QStatusBar* bar = named(new QStatusBar(this), QStringLiteral("StatusBar"));
  bar->setFont(QFont(QStringLiteral("Arial"), 11));
  bar->setPalette(QApplication::palette());
  bar->addWidget(named(new QLabel(bar), QStringLiteral("StatusBar_Text")), 1);
  setStatusBar(bar);

  contextMenu_ = named(new QMenu(this), QStringLiteral("ContextMenu"));
  QAction* copy = contextMenu_->addAction(icon(QStringLiteral("MYCLIP")), QStringLiteral("&Copy to Clipboard"));
  copy->setObjectName(QStringLiteral("Context_COPY"));
  connect(copy, &QAction::triggered, this, [this] { main_.RTF2CLIP(kind_.copy); });

  addHotKey(QKeySequence(Qt::Key_Escape), "HotKey_Escape", [this] { close(); });
  addHotKey(QKeySequence(Qt::Key_F1), "HotKey_F1", [] {});

  // Width and height fall back to 1024 by 800 when Config.ini gives nothing above 0, while the
  // place is used as read.
  resize(positive(atStart.*kind.width, 1024), positive(atStart.*kind.height, 800));
  const long col = core::leadingNumber(atStart.*kind.col), row = core::leadingNumber(atStart.*kind.row);
  move(static_cast<int>(col), static_cast<int>(row));

  core::setWindowGeometryProvider(kind_.name, [this] { return geometryForIni(); });
  main_.installEventFilter(this);
  // Assigning replaces any older window of this kind in the table, so closeEvent erases the entry
  // only while it still points to this window.
  openWindows()[kind_.name] = this;
}

MemoWindow::~MemoWindow() {
  // A window closed has handed its place in Config.ini back already, maybe
  // to a newer window of its kind.
  if (!closing_) core::setWindowGeometryProvider(kind_.name, nullptr);
}

MemoWindow* MemoWindow::openWindow(const char* name) {
  const auto it = openWindows().find(name);
  return it == openWindows().end() ? nullptr : it->second.data();
}

void MemoWindow::open() {
  show();
  box_->setFocus();
}

void MemoWindow::bringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void MemoWindow::addHotKey(const QKeySequence& key, const char* name, std::function<void()> action) {
  auto* shortcut = new QShortcut(key, this);
  shortcut->setObjectName(QString::fromLatin1(name));
  shortcut->setContext(Qt::WindowShortcut);
  shortcut->setAutoRepeat(false);
  connect(shortcut, &QShortcut::activated, this, [action = std::move(action)] { action(); });
}

// Once closing, the window offers nothing, so a window already closed adds nothing to "&Save
// CONFIG.INI". The place is the frame's corner with its decorations, the size is the client area,
// in the order row, column, width, height.
std::optional<core::WindowGeometry> MemoWindow::geometryForIni() const {
  if (closing_) return std::nullopt;
  const QRect frame = frameGeometry();
  return core::WindowGeometry{frame.y(), frame.x(), width(), height()};
}

// closing_ makes the cleanup run only on the first close; the event still goes to the base class,
// and with WA_DeleteOnClose the window is then deleted.
void MemoWindow::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    closing_ = true;
    core::setWindowGeometryProvider(kind_.name, nullptr);
    if (openWindow(kind_.name) == this) openWindows().erase(kind_.name);
  }
  QMainWindow::closeEvent(event);
}

void MemoWindow::contextMenuEvent(QContextMenuEvent* event) {
  contextMenu_->popup(event->globalPos());
  event->accept();
}

bool MemoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &main_ && event->type() == QEvent::Close) {
    // The main window ends the program: this window goes first, ending the
    // service call it may be waiting for.
    close();
  } else if (watched == box_ && event->type() == QEvent::Resize) {
    // The box wraps its lines anew once it has its new size: the caret's
    // row may change.
    QTimer::singleShot(0, this, [this] { SHOWROWCOL(objectName(), box_->objectName()); });
  }
  // The event always goes on unchanged, so the main window's own close is not held up here.
  return QMainWindow::eventFilter(watched, event);
}

std::optional<std::pair<int, int>> RTF_ROWCOL(const QString& window, const QString& control) {
  QWidget* w = namedWindow(window);
  auto* box = w ? w->findChild<QTextEdit*>(control) : nullptr;
  if (!box) return std::nullopt;
  const QTextCursor caret = box->textCursor();
  const QTextBlock block = caret.block();
  // The lines before the caret's paragraph, as wrapped in the box.
  int row = 0;
  for (QTextBlock b = box->document()->begin(); b.isValid() && b != block; b = b.next())
    row += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  const int inBlock = caret.position() - block.position();
  int lineNumber = 0, lineStart = 0;
  if (QTextLayout* layout = block.layout()) {
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (line.isValid()) {
      lineNumber = line.lineNumber();
      lineStart = line.textStart();
    }
  }
  // Paragraphs of 3 and 1 wrapped lines before the caret's one give row 4; a caret on the second
  // line of its paragraph, 5 characters after that line's start, gives (6, 5).
  return std::pair{row + lineNumber + 1, inBlock - lineStart};
}

// Writes nothing when the window, its box or the status label cannot be found.
void SHOWROWCOL(const QString& window, const QString& control) {
  const std::optional<std::pair<int, int>> at = RTF_ROWCOL(window, control);
  QWidget* w = namedWindow(window);
  auto* item = w ? w->findChild<QLabel*>(QStringLiteral("StatusBar_Text")) : nullptr;
  if (!at || !item) return;
  item->setText(QStringLiteral("Row %1 / Col %2").arg(at->first).arg(at->second));
}

}  // namespace postkeep::ui
