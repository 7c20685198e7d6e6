// Pieces shared by the editor windows: naming, colours, the big picture
// buttons, the text box of a character field, and running a window in its
// own event loop.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QToolButton>
#include <QValidator>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "ui/convert.h"

namespace postkeep::editors {

using ui::qs;

// Names a control for code, tests and assistive tools alike.
template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setAccessibleName(QString::fromLatin1(name));
  return widget;
}

// Background and text of a widget (window, label, text box, list) in these
// colours; an unset triple keeps the default of that role.
void paintColours(QWidget* widget, const core::Rgb& background, const core::Rgb& text);

// A button with a 32 x 32 bitmap above its caption; an ampersand in the
// caption marks the access key (Alt + letter). Enter and Space press it.
class PictureButton : public QToolButton {
  Q_OBJECT

 public:
  PictureButton(const QString& bitmap, const QString& caption, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Bytes of a text in UTF-8.
qsizetype utf8Size(const QString& text);

// Keeps the text of a box within `width` bytes of UTF-8. A change that would
// go beyond keeps as much of the inserted text as fits, ending on a whole
// character (a base letter with its accents counts as one); nothing of it
// fits, the change is refused. Changes that do not make the text longer
// always pass.
class Utf8WidthValidator : public QValidator {
  Q_OBJECT

 public:
  Utf8WidthValidator(int width, const QString* accepted, QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  int width_;
  const QString* accepted_;  // the box's text before the change
};

// The text box of a character field `width` bytes wide. It shows a field's
// value and gives back the bytes to store: the value as loaded when the box
// was not edited (so that bytes which are no UTF-8 survive a save of
// another field), else the text in UTF-8, which always fits the field.
class FieldBox : public QLineEdit {
  Q_OBJECT

 public:
  FieldBox(int width, QWidget* parent);
  int width() const { return width_; }
  void showValue(std::string_view bytes);
  std::string value() const;

 private:
  int width_;
  QString accepted_;
  QString loadedText_;
  std::string loadedBytes_;
};

// The frame of an editor window: object and accessible name, title, icon
// KESTREL, font Arial 11, background BGFONT and text FGFONT, a close box
// but no minimise or maximise box, and Escape closing it. `onTop`: it
// stays on top of other windows.
void setUpWindow(QWidget* window, const char* name, const char* title, bool onTop);
void centreOnScreen(QWidget* window);
// Brings a window to the front and gives the focus to one of its controls.
void bringToFront(QWidget* window, QWidget* focus);

// A window that runs its own event loop while it is open: the call that
// shows it returns when it has closed, while the other windows stay usable.
class LoopWindow : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  // Shows the window and returns once it has closed. When the program ends
  // meanwhile, the loop ends too and the window is closed here.
  void exec();
  // Shown and not yet closed.
  bool isOpen() const { return isVisible() && !released_; }

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Runs once, when the window closes: gives back what the window holds.
  virtual void release() {}

 private:
  bool released_ = false;
};

// The open window of this object name, nullptr when none is open.
LoopWindow* openWindow(const QString& name);

}  // namespace postkeep::editors
