#include "ui/layout_scaling.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "core/debug_log.h"

namespace postkeep::ui {
namespace {

struct LayoutState {
  std::vector<LayoutRecord> records;
  ZoomFactors zoom;
};

LayoutState& state() {
  static LayoutState s;
  return s;
}

const char* kCanvasDesignSize = "canvasDesignSize";

const LayoutRecord* findRecord(const QString& window, const QString& control) {
  for (const LayoutRecord& r : state().records)
    if (r.window == window && r.control == control) return &r;
  return nullptr;
}

// The named widgets placed directly on the canvas.
QList<QWidget*> controlsOf(QWidget* window) {
  QList<QWidget*> controls;
  QWidget* canvas = canvasOf(window);
  if (!canvas) return controls;
  for (QWidget* child : canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->objectName().isEmpty() && !child->isWindow()) controls << child;
  return controls;
}

// Scaled edges, so that neighbouring controls stay flush after rounding.
QRect scaled(const LayoutRecord& r, double h, double v) {
  const int left = static_cast<int>(std::lround(r.col * h));
  const int top = static_cast<int>(std::lround(r.row * v));
  const int right = static_cast<int>(std::lround((r.col + r.width) * h));
  const int bottom = static_cast<int>(std::lround((r.row + r.height) * v));
  return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void setPointSize(QWidget* control, double points) {
  QFont font = control->font();
  font.setPointSizeF(std::max(1.0, points));
  control->setFont(font);
}

// The group's buttons side by side, `spacing` apart, each at least as wide
// as the group's designed button width and, room permitting, as its caption
// needs (up to the next button; the last one as far as it needs). Returns
// the width the buttons take.
int spaceRadioButtons(QWidget* group, double spacing, double h, int height) {
  const int buttonWidth = static_cast<int>(std::lround(group->property("buttonWidth").toInt() * h));
  const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  int right = 0;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    QRadioButton* button = buttons[i];
    const int left = static_cast<int>(std::lround(static_cast<double>(i) * spacing));
    int width = std::max(buttonWidth, button->sizeHint().width());
    if (i + 1 < buttons.size()) width = std::min(width, std::max(buttonWidth, static_cast<int>(spacing)));
    button->setGeometry(left, 0, width, height);
    right = std::max(right, left + width);
  }
  return right;
}

// Font sizes follow the vertical factor, but never grow beyond what the
// horizontal one leaves room for, so that captions are not cut off in a
// window stretched more in height than in width.
double fontFactor(double h, double v) { return std::min(h, v); }

// Columns as wide as their widest entry on screen; while there are no rows
// to measure, the designed widths (the grid's property "designColumnWidths")
// by the factor.
void fitColumns(QTableView* browse, double h) {
  QAbstractItemModel* model = browse->model();
  if (!model) return;
  if (model->rowCount() > 0) {
    browse->resizeColumnsToContents();
    return;
  }
  const QVariantList designed = browse->property("designColumnWidths").toList();
  for (int column = 0; column < model->columnCount() && column < designed.size(); ++column)
    browse->setColumnWidth(column, static_cast<int>(std::lround(designed[column].toInt() * h)));
}

}  // namespace

QWidget* canvasOf(QWidget* window) {
  if (!window) return nullptr;
  if (auto* main = qobject_cast<QMainWindow*>(window)) return main->centralWidget();
  return window;
}

QString controlType(const QWidget* control) {
  QVariant own = control->property("controlType");
  if (own.isValid()) return own.toString().toUpper();
  if (qobject_cast<const QTableView*>(control)) return QStringLiteral("BROWSE");
  if (qobject_cast<const QListView*>(control)) return QStringLiteral("LISTBOX");
  if (qobject_cast<const QComboBox*>(control)) return QStringLiteral("COMBOBOX");
  if (qobject_cast<const QCheckBox*>(control)) return QStringLiteral("CHECKBOX");
  if (qobject_cast<const QToolButton*>(control)) return QStringLiteral("TOOLBUTTON");
  if (qobject_cast<const QAbstractButton*>(control)) return QStringLiteral("BUTTON");
  if (qobject_cast<const QLineEdit*>(control)) return QStringLiteral("TEXTBOX");
  if (qobject_cast<const QTextEdit*>(control)) return QStringLiteral("RICHEDITBOX");
  if (qobject_cast<const QLabel*>(control)) return QStringLiteral("LABEL");
  if (qobject_cast<const QProgressBar*>(control)) return QStringLiteral("PROGRESSBAR");
  if (qobject_cast<const QStatusBar*>(control)) return QStringLiteral("STATUSBAR");
  if (qobject_cast<const QToolBar*>(control)) return QStringLiteral("TOOLBAR");
  return QStringLiteral("CONTROL");
}

void GETLAYOUT(QWidget* window) {
  if (!window) return;
  const QString name = window->objectName().toUpper();
  for (QWidget* control : controlsOf(window)) {
    const QString controlName = control->objectName().toUpper();
    if (findRecord(name, controlName)) continue;
    const QRect g = control->geometry();
    const double points = control->font().pointSizeF();
    state().records.push_back(
        {name, controlName, controlType(control), g.y(), g.x(), g.width(), g.height(), points > 0 ? points : 0});
  }
}

void LAYOUTADJUST(QWidget* window, int designWidth, int designHeight) {
  if (!window) return;
  // ISAPPXPTHEMED() holds with Qt, so the window is never hidden meanwhile.
  const QString name = window->objectName().toUpper();
  ZoomFactors& zoom = state().zoom;
  if (name == QLatin1String(kMainWindowName) && designWidth > 0 && designHeight > 0) {
    zoom.horizontal = static_cast<double>(window->width()) / designWidth;
    zoom.vertical = static_cast<double>(window->height()) / designHeight;
  }
  double h = zoom.horizontal;
  double v = zoom.vertical;
  QWidget* canvas = canvasOf(window);
  const QSize canvasDesign = window->property(kCanvasDesignSize).toSize();
  if (canvas && canvasDesign.isValid() && !canvasDesign.isEmpty()) {
    h = static_cast<double>(canvas->width()) / canvasDesign.width();
    v = static_cast<double>(canvas->height()) / canvasDesign.height();
  }

  window->setUpdatesEnabled(false);
  for (QWidget* control : controlsOf(window)) {
    const LayoutRecord* r = findRecord(name, control->objectName().toUpper());
    if (!r) continue;
    if (r->type == QLatin1String("STATUSBAR") || r->type == QLatin1String("TOOLBAR") ||
        r->type == QLatin1String("TOOLBUTTON") || r->type == QLatin1String("TIMER"))
      continue;
    if (r->type == QLatin1String("PROGRESSBAR")) {
      control->setGeometry(scaled(*r, h, v));
      continue;
    }
    if (r->fontSize <= 0) {
      setPointSize(control, 10 * fontFactor(h, v));
      core::ONDUMMY({r->type.toStdString() + " " + r->control.toStdString() + " not found !"});
      continue;
    }
    QRect g = scaled(*r, h, v);
    setPointSize(control, r->fontSize * fontFactor(h, v));
    if (r->type == QLatin1String("RADIOGROUP"))
      g.setWidth(std::max(g.width(), spaceRadioButtons(control, kRadioSpacing * h, h, g.height())));
    control->setGeometry(g);
    if (auto* browse = qobject_cast<QTableView*>(control)) fitColumns(browse, h);
  }
  window->setUpdatesEnabled(true);
}

ZoomFactors GETZOOMFACTOR() { return state().zoom; }

bool ISAPPXPTHEMED() { return true; }

void setCanvasDesignSize(QWidget* window, QSize size) { window->setProperty(kCanvasDesignSize, size); }

const std::vector<LayoutRecord>& layoutTable() { return state().records; }

void resetLayout() { state() = LayoutState{}; }

}  // namespace postkeep::ui
