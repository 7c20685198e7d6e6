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
#include <algorithm>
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

const char* kCanvasDesignArea = "canvasDesignArea";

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
// `top` is the design row the canvas begins with: controls below it move up
// by it, those above it (in the room a toolbar took in the design) stay.
QRect scaled(const LayoutRecord& r, double h, double v, int origin = 0) {
  const int row = r.row >= origin ? r.row - origin : r.row;
  const int left = static_cast<int>(std::lround(r.col * h));
  const int top = static_cast<int>(std::lround(row * v));
  const int right = static_cast<int>(std::lround((r.col + r.width) * h));
  const int bottom = static_cast<int>(std::lround((row + r.height) * v));
  return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void setPointSize(QWidget* control, double points) {
  QFont font = control->font();
  font.setPointSizeF(std::max(1.0, points));
  control->setFont(font);
}

// The group's buttons side by side, `spacing` apart, each as wide as the room
// up to the next one (the last up to the group's end, `room` wide in all).
// A caption that would not fit makes the group's font smaller until all fit.
void spaceRadioButtons(QWidget* group, double spacing, int room, int height) {
  const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
  auto left = [spacing](qsizetype i) { return static_cast<int>(std::lround(static_cast<double>(i) * spacing)); };
  auto width = [&](qsizetype i) { return (i + 1 < buttons.size() ? left(i + 1) : room) - left(i); };
  auto allFit = [&] {
    for (qsizetype i = 0; i < buttons.size(); ++i)
      if (buttons[i]->sizeHint().width() > width(i)) return false;
    return true;
  };
  for (QFont font = group->font(); !allFit() && font.pointSizeF() > 4;) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
    group->setFont(font);
  }
  for (qsizetype i = 0; i < buttons.size(); ++i) buttons[i]->setGeometry(left(i), 0, width(i), height);
}

// Font sizes follow the vertical factor, but never grow beyond what the
// horizontal one leaves room for, so that captions are not cut off in a
// window stretched more in height than in width.
double fontFactor(double h, double v) { return std::min(h, v); }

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
  const QRect area = window->property(kCanvasDesignArea).toRect();
  int origin = 0;
  if (canvas && area.isValid() && !area.isEmpty()) {
    h = static_cast<double>(canvas->width()) / area.width();
    v = static_cast<double>(canvas->height()) / area.height();
    origin = area.top();
  }

  window->setUpdatesEnabled(false);
  for (QWidget* control : controlsOf(window)) {
    const LayoutRecord* r = findRecord(name, control->objectName().toUpper());
    if (!r) continue;
    if (r->type == QLatin1String("STATUSBAR") || r->type == QLatin1String("TOOLBAR") ||
        r->type == QLatin1String("TOOLBUTTON") || r->type == QLatin1String("TIMER"))
      continue;
    if (r->type == QLatin1String("PROGRESSBAR")) {
      control->setGeometry(scaled(*r, h, v, origin));
      continue;
    }
    if (r->fontSize <= 0) {
      setPointSize(control, 10 * fontFactor(h, v));
      core::ONDUMMY({r->type.toStdString() + " " + r->control.toStdString() + " not found !"});
      continue;
    }
    QRect g = scaled(*r, h, v, origin);
    setPointSize(control, r->fontSize * fontFactor(h, v));
    if (r->type == QLatin1String("RADIOGROUP")) {
      // Room for the buttons at the wider spacing, one designed button wide at the end.
      const int buttons = static_cast<int>(control->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly).size());
      const double room = (buttons - 1) * kRadioSpacing + control->property("buttonWidth").toInt();
      g.setWidth(std::max(g.width(), static_cast<int>(std::lround(room * h))));
      spaceRadioButtons(control, kRadioSpacing * h, g.width(), g.height());
    }
    control->setGeometry(g);
    if (auto* browse = qobject_cast<QTableView*>(control)) {
      // Rows as high as the scaled font needs.
      const int designed = browse->property("designRowHeight").toInt();
      const int row = std::max(static_cast<int>(std::lround(designed * v)), browse->fontMetrics().height() + 4);
      browse->verticalHeader()->setDefaultSectionSize(row);
      fitColumns(browse, h);
      // The selected row stays in sight with the new row height.
      if (browse->currentIndex().isValid()) {
        browse->doItemsLayout();
        browse->scrollTo(browse->currentIndex());
      }
    }
  }
  window->setUpdatesEnabled(true);
}

ZoomFactors GETZOOMFACTOR() { return state().zoom; }

void fitColumns(QTableView* browse, double h) {
  QAbstractItemModel* model = browse->model();
  if (!model) return;
  const QVariantList designed = browse->property("designColumnWidths").toList();
  const int columns = model->columnCount();
  if (model->rowCount() == 0) {
    for (int column = 0; column < columns && column < designed.size(); ++column)
      browse->setColumnWidth(column, static_cast<int>(std::lround(designed[column].toInt() * h)));
    return;
  }
  browse->resizeColumnsToContents();
  // Too wide for the grid: the widest columns are cut to one common width
  // (the highest that lets everything fit), none below a narrow floor.
  std::vector<int> wanted(static_cast<size_t>(columns));
  for (int column = 0; column < columns; ++column) wanted[static_cast<size_t>(column)] = browse->columnWidth(column);
  const int floor = static_cast<int>(std::lround(40 * h));
  auto total = [&](int level) {
    int sum = 0;
    for (int w : wanted) sum += std::min(w, std::max(level, floor));
    return sum;
  };
  const int available = browse->viewport()->width();
  if (total(*std::max_element(wanted.begin(), wanted.end())) <= available) return;
  int low = 0, high = *std::max_element(wanted.begin(), wanted.end());
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (total(mid) <= available) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  for (int column = 0; column < columns; ++column)
    browse->setColumnWidth(column, std::min(wanted[static_cast<size_t>(column)], std::max(low, floor)));
}

bool ISAPPXPTHEMED() { return true; }

void setCanvasDesignArea(QWidget* window, QRect area) { window->setProperty(kCanvasDesignArea, area); }

const std::vector<LayoutRecord>& layoutTable() { return state().records; }

void resetLayout() { state() = LayoutState{}; }

}  // namespace postkeep::ui
