// Small widgets of the main window.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace postkeep::ui {

// A label that reports a click of the left mouse button.
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The forum selector: reports every closing of its list, also when the same
// item is chosen again or the list is dismissed, after the choice is made;
// and losing the focus other than by Tab or Backtab.
class ForumCombo : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  void hidePopup() override;

 signals:
  void listClosed();
  void focusLost();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

// The main window's canvas: reports its size changes.
class Canvas : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

 signals:
  void resized();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace postkeep::ui
