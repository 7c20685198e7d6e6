#include "ui/widgets.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QTimer>

namespace postkeep::ui {

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void ForumCombo::hidePopup() {
  QComboBox::hidePopup();
  // The chosen item becomes current only after the list has been hidden.
  QTimer::singleShot(0, this, &ForumCombo::listClosed);
}

void ForumCombo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Tab and Backtab move on through the window; any other way out of the
  // selector (a click elsewhere, a key of the window) returns to the grid.
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::PopupFocusReason && reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
    emit focusLost();
}

void Canvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

}  // namespace postkeep::ui
