/*
 * Shared building blocks for the editor windows. paintColours and setUpWindow give windows and
 * controls the program colours, and PictureButton adds Enter as a key that presses it. FieldBox
 * and Utf8WidthValidator keep a text box within the byte width of its table field while giving
 * untouched values back byte for byte. LoopWindow runs a window in a nested event loop and calls
 * release once when it closes. openWindow finds an open window by object name, which is how the
 * editors' global functions reach their windows.
 */
#include "editors/controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTextBoundaryFinder>

#include "ui/icons.h"

namespace postkeep::editors {

void paintColours(QWidget* widget, const core::Rgb& background, const core::Rgb& text) {
  const QColor back = ui::colour(background);
  const QColor fore = ui::colour(text);
  QPalette p = widget->palette();
  // Window and Base cover both the window surface and the inside of text boxes and lists; an
  // invalid colour falls back, role by role, to the application palette.
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
    p.setColor(role, back.isValid() ? back : QApplication::palette().color(role));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
    p.setColor(role, fore.isValid() ? fore : QApplication::palette().color(role));
  widget->setPalette(p);
  widget->setAutoFillBackground(true);
}

PictureButton::PictureButton(const QString& bitmap, const QString& caption, QWidget* parent) : QToolButton(parent) {
  setIcon(ui::icon(bitmap));
  setIconSize(QSize(32, 32));
  setText(caption);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setFocusPolicy(Qt::StrongFocus);
}

// Return and Enter press the button; every other key, Space included, goes to QToolButton.
void PictureButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    event->accept();
    return;
  }
  QToolButton::keyPressEvent(event);
}

// Counts per UTF-16 unit: below 0x80 one byte, below 0x800 two, a valid surrogate pair four,
// anything else three. So "é" counts 2, "€" counts 3 and an emoji written as a pair counts 4.
qsizetype utf8Size(const QString& text) {
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // a lone surrogate is written as U+FFFD
    }
  }
  return bytes;
}

Utf8WidthValidator::Utf8WidthValidator(int width, const QString* accepted, QObject* parent)
    : QValidator(parent), width_(width), accepted_(accepted) {}

QValidator::State Utf8WidthValidator::validate(QString& input, int& pos) const {
  const qsizetype size = utf8Size(input);
  const QString& before = *accepted_;
  // Any text within the width passes, and so does one no longer in bytes than the text before it;
  // a value loaded wider than the field can therefore still be shortened.
  if (size <= width_ || size <= utf8Size(before)) return Acceptable;

  // The part of `input` that is new: what lies between the longest common
  // beginning and the longest common end of the old and the new text.
  qsizetype head = 0;
  while (head < before.size() && head < input.size() && before[head] == input[head]) ++head;
  // tail is bounded by what head left over in both strings, so the common beginning and the common
  // end never overlap. Example: width 5, old "abc", new "abXYZc" gives head 2, tail 1, inserted
  // "XYZ" and room 5 - 2 - 1 = 2, so "XY" is kept, making "abXYc" with the cursor at 4.
  qsizetype tail = 0;
  while (tail < before.size() - head && tail < input.size() - head &&
         before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
    ++tail;
  // Never split a surrogate pair at the edges of the new part.
  if (head > 0 && input[head - 1].isHighSurrogate()) --head;
  if (tail > 0 && input[input.size() - tail].isLowSurrogate()) --tail;
  const QString left = input.left(head);
  const QString right = input.right(tail);
  const QString inserted = input.mid(head, input.size() - head - tail);
  const qsizetype room = width_ - utf8Size(left) - utf8Size(right);
  // With no room left, or no inserted text to cut, the change is refused.
  if (room <= 0 || inserted.isEmpty()) return Invalid;

  // The longest beginning of the new part that fits, ending on a grapheme
  // boundary.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, inserted);
  qsizetype keep = 0;
  for (qsizetype b = graphemes.toNextBoundary(); b > 0; b = graphemes.toNextBoundary()) {
    if (utf8Size(inserted.left(b)) > room) break;
    keep = b;
  }
  // Not even the first whole character fits, so the change is refused.
  if (keep == 0) return Invalid;
  input = left + inserted.left(keep) + right;
  // The cursor goes just behind the kept text.
  pos = static_cast<int>(head + keep);
  return Acceptable;
}

FieldBox::FieldBox(int width, QWidget* parent) : QLineEdit(parent), width_(width) {
  // The validator reads accepted_ through a pointer; the validator is a child of this box, so it
  // does not outlive the string.
  setValidator(new Utf8WidthValidator(width, &accepted_, this));
  // accepted_ follows every text change, which gives the validator the text as it was before the
  // next edit.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
}

// The raw bytes are kept next to their decoded text; value() returns them while the box still
// shows that text.
void FieldBox::showValue(std::string_view bytes) {
  loadedBytes_ = std::string(bytes);
  loadedText_ = qs(bytes);
  setText(loadedText_);
  // accepted_ is set here as well, so the validator compares against the loaded text from the
  // first edit on.
  accepted_ = text();
  setCursorPosition(0);
}

std::string FieldBox::value() const {
  // Text equal to what was loaded gives back the loaded bytes, even after edits that restored it.
  if (text() == loadedText_) return loadedBytes_;
  return text().toUtf8().toStdString();
}

LoopWindow* openWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<LoopWindow*>(w);
    // isOpen leaves out windows that have already closed, so a closing window is never returned.
    if (window && window->objectName() == name && window->isOpen()) return window;
  }
  return nullptr;
}

void setUpWindow(QWidget* window, const char* name, const char* title, bool onTop) {
  named(window, name);
  window->setWindowTitle(QString::fromLatin1(title));
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (onTop) flags |= Qt::WindowStaysOnTopHint;
  window->setWindowFlags(flags);
  window->setWindowIcon(ui::icon(QStringLiteral("KESTREL")));
  window->setFont(QFont(QStringLiteral("Arial"), 11));
  paintColours(window, core::settings().BGFONT, core::settings().FGFONT);
  // Escape closes the window through close(), which takes the same path as the close box, release
  // included.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  escape->setObjectName(QStringLiteral("HotKey_Escape"));
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

void centreOnScreen(QWidget* window) {
  // Centres the frame, title bar included, on the screen's available area; without a screen
  // nothing moves.
  if (QScreen* screen = window->screen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

void bringToFront(QWidget* window, QWidget* focus) {
  // A minimised window is restored first, since show alone leaves it minimised.
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
  if (focus) focus->setFocus(Qt::OtherFocusReason);
}

void LoopWindow::exec() {
  // The guard tells whether the window still exists once the loop has ended.
  QPointer<LoopWindow> self(this);
  QEventLoop loop;
  connect(this, &LoopWindow::closed, &loop, &QEventLoop::quit);
  show();
  // A window that closed while it was being shown, for example during its init, skips the loop.
  if (!released_) loop.exec();
  // The loop can also end without `closed`, for instance when the application quits; the window is
  // then closed here so that release still runs.
  if (self && !self->released_) self->close();
}

void LoopWindow::closeEvent(QCloseEvent* event) {
  // QWidget's handler accepts the event by default; a subclass that ignores it keeps the window
  // open, and nothing is released.
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  // released_ makes release run only once, even when close is reached again.
  if (!released_) {
    released_ = true;
    release();
  }
  // closed is emitted on every accepted close, and it ends the loop in exec.
  emit closed();
}

}  // namespace postkeep::editors
