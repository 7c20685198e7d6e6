/*
 * Runs the colour setup window over the colour table. SETUP_COLOR opens the table exclusively in
 * its work area, moves to the first record and runs a ColourSetup window in its own event loop
 * until the window closes. On first show the window sizes and centres itself, then COLOR_STORE
 * loads the record's two numbers into its boxes. COLORPICKER changes a box and the in-memory
 * program colours at once. COLOR_REPLACE, reached through Save, writes both boxes to the record
 * and only then sets the program colours. Every global entry point finds the window by object name
 * through openSetup and does nothing when none is open.
 */
#include "editors/colour_setup.h"

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <cmath>
#include <exception>

#include "core/net.h"
#include "core/schemas.h"
#include "core/ui.h"
#include "editors/controls.h"
#include "editors/table_editor.h"
#include "editors/tables.h"
#include "ui/layout_scaling.h"
#include "ui/main_window.h"
#include "ui/widgets.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::editors {
namespace {

// The object name under which openWindow finds the window; it is also handed to closeArea and
// refusedWrite.
constexpr const char* kWindow = "COLOR_SETUP";
constexpr int kArea = core::kAreaColor;

xbase::Table* colourTable() { return xbase::workAreas().at(kArea); }

class ColourSetup : public LoopWindow {
 public:
  ColourSetup() {
    setUpWindow(this, kWindow, "Color", false);
    const core::Settings& s = core::settings();

    auto button = [this](const char* name, const char* caption, int row, int col, int width, int height) {
      auto* b = named(new QPushButton(QString::fromLatin1(caption), this), name);
      b->setPalette(QApplication::palette());
      b->setAutoDefault(false);
      b->setGeometry(col, row, width, height);
      return b;
    };
    // A number box takes an optional minus and up to 9 characters of digits, so -1 and values up
    // to 999999999 can be typed; red, green and blue all at 255 make 16777215.
    auto number = [this, &s](const char* name, int row) {
      auto* box = named(new QLineEdit(this), name);
      box->setMaxLength(9);
      box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), box));
      box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      paintColours(box, s.BGFONT, s.FGFONT);
      box->setGeometry(100, row, 90, 24);
      return box;
    };
    // Each swatch opens the same picker as its button: `which` is 1 for the background and 2 for
    // the text.
    auto swatch = [this](const char* name, int row, int which) {
      auto* label = named(new ui::ClickLabel(this), name);
      label->setToolTip(QStringLiteral("press me"));
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setAutoFillBackground(true);
      label->setGeometry(200, row, 20, 24);
      connect(label, &ui::ClickLabel::clicked, this, [which] { COLORPICKER(which); });
      return label;
    };

    connect(button("BUTTON_001", "&Background", 10, 10, 80, 24), &QPushButton::clicked, this, [] { COLORPICKER(1); });
    connect(button("BUTTON_002", "&Foreground", 40, 10, 80, 24), &QPushButton::clicked, this, [] { COLORPICKER(2); });
    background_ = number("Text_BACKGROUND", 10);
    foreground_ = number("Text_FOREGRAUND", 40);
    backSwatch_ = swatch("Label_001", 10, 1);
    textSwatch_ = swatch("Label_002", 40, 2);
    connect(button("BUTTON_OK", "&Save", 10, 240, 64, 56), &QPushButton::clicked, this, [] { DOSAVEANDEXIT(); });
  }

  // Any `which` other than 1 gives the foreground box; every caller here passes only 1 or 2.
  QLineEdit* box(int which) const { return which == 1 ? background_ : foreground_; }

  // "Value" of a numeric box: its number, 0 for no number.
  int64_t value(int which) const { return box(which)->text().toLongLong(); }
  void setValue(int which, int64_t n) { box(which)->setText(QString::number(n)); }

  // The swatches show the program colours; an unset one the default colour
  // of its role.
  void fillSwatches() {
    // The swatches follow the settings, not the boxes, so a number typed into a box never changes
    // them.
    const core::Settings& s = core::settings();
    paintSwatch(textSwatch_, s.FGFONT, QPalette::WindowText);
    paintSwatch(backSwatch_, s.BGFONT, QPalette::Window);
  }

  // Runs once, through DOCOLORINIT on the first show. started_ is set before setFixedSize, so the
  // resize this causes already rescales the controls, and later shows skip the init. The size is
  // the design size times the zoom: a horizontal zoom of 1.5 turns the width 330 into 495.
  void startUp() {
    const ui::ZoomFactors zoom = ui::GETZOOMFACTOR();
    ui::GETLAYOUT(this);
    started_ = true;
    setFixedSize(static_cast<int>(std::lround(kColourWidth * zoom.horizontal)),
                 static_cast<int>(std::lround(kColourHeight * zoom.vertical)));
    ui::LAYOUTADJUST(this, kColourWidth, kColourHeight);
    centreOnScreen(this);
    COLOR_STORE();
    fillSwatches();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // The init goes through the global DOCOLORINIT, which looks the window up by its object name
    // and acts only on a window that counts as open.
    if (!started_) DOCOLORINIT(objectName());
    LoopWindow::showEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    LoopWindow::resizeEvent(event);
    if (started_) ui::LAYOUTADJUST(this, kColourWidth, kColourHeight);
  }
  // Runs once when the window closes: it gives up the exclusive colour table and makes the forum
  // work area current again.
  void release() override {
    closeArea(kArea, kWindow);
    xbase::workAreas().select(core::kAreaForum);
  }

 private:
  // When ui::colour gives no valid colour, the swatch shows the application's default colour of
  // the given role.
  static void paintSwatch(QLabel* swatch, const core::Rgb& rgb, QPalette::ColorRole defaultRole) {
    const QColor c = ui::colour(rgb);
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, c.isValid() ? c : QApplication::palette().color(defaultRole));
    swatch->setPalette(p);
  }

  QLineEdit* background_ = nullptr;
  QLineEdit* foreground_ = nullptr;
  QLabel* backSwatch_ = nullptr;
  QLabel* textSwatch_ = nullptr;
  // False until startUp has run; this keeps showEvent from starting up a second time and
  // resizeEvent from rescaling before the layout has been read.
  bool started_ = false;
};

// nullptr when no window of this name is open or when it is not a ColourSetup.
ColourSetup* openSetup() { return dynamic_cast<ColourSetup*>(openWindow(QString::fromLatin1(kWindow))); }

}  // namespace

void SETUP_COLOR() {
  // A second call only brings the open window forward, because that window already holds the
  // table.
  if (ColourSetup* open = openSetup()) {
    bringToFront(open, open->focusWidget());
    return;
  }
  // Without the exclusive open, no window is made.
  if (!openExclusive(kArea, core::kColorDbf)) {
    core::ui().msgBox("Error open DBF", core::kColorDbf, core::MsgIcon::Info);
    return;
  }
  xbase::Table* t = colourTable();
  try {
    // An empty table is not moved; the window then shows 0 in both boxes.
    if (t->recCount() > 0) t->goTo(1);
  } catch (const std::exception&) {
    // A failed move gives the area back before the message, so a later call can open it again.
    closeArea(kArea, kWindow);
    core::ui().msgBox("Error open DBF", core::kColorDbf, core::MsgIcon::Info);
    return;
  }
  // The window lives on the stack: exec returns only after it has closed, and by then its release
  // has closed the area.
  ColourSetup window;
  window.exec();
}

void DOCOLORINIT(const QString&) {
  if (ColourSetup* w = openSetup()) w->startUp();
}

void COLOR_STORE() {
  ColourSetup* w = openSetup();
  xbase::Table* t = colourTable();
  if (!w || !t) return;
  // Without a record the buffer is blank, which reads as 0.
  w->setValue(1, static_cast<int64_t>(t->getNumber("BACKGROUND")));
  w->setValue(2, static_cast<int64_t>(t->getNumber("FOREGRAUND")));
}

void COLORPICKER(int which) {
  ColourSetup* w = openSetup();
  // Any other `which`, or a call with no open window, changes nothing.
  if (!w || (which != 1 && which != 2)) return;
  // The dialog starts from the box's number rather than from the settings, so a typed but unsaved
  // number is what it offers. A number that gives no valid colour starts it at the role's default
  // colour.
  const QColor shown = ui::colour(core::NUMCOLOR2RGB(w->value(which)));
  const QColor initial =
      shown.isValid() ? shown : QApplication::palette().color(which == 1 ? QPalette::Window : QPalette::WindowText);
  QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : w;

  QColorDialog dialog(initial, owner);
  dialog.setObjectName(QStringLiteral("ColorPicker"));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  // Every custom colour slot is reset to the button colour each time the picker opens, so custom
  // colours do not carry over from one pick to the next.
  for (int i = 0; i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, QApplication::palette().color(QPalette::Button));
  if (dialog.exec() != QDialog::Accepted) return;
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return;

  // The colour number packs the channels as red + green × 256 + blue × 65536: red 255, green 128
  // and blue 0 give 255 + 32768 + 0 = 33023.
  const int64_t number = chosen.red() + chosen.green() * 256 + chosen.blue() * 65536;
  w->setValue(which, number);
  (which == 1 ? core::settings().BGFONT : core::settings().FGFONT) = core::NUMCOLOR2RGB(number);
  w->fillSwatches();
  repaintColourUsers();
}

void DOSAVEANDEXIT() {
  ColourSetup* w = openSetup();
  if (!w) return;
  // The window closes only when the write was not refused; when refusedWrite gives false,
  // COLOR_REPLACE closes it itself.
  if (COLOR_REPLACE()) w->close();
}

bool COLOR_REPLACE() {
  ColourSetup* w = openSetup();
  xbase::Table* t = colourTable();
  // With no window, no table or no current record there is nothing to write, and true lets Save
  // close the window.
  if (!w || !t || t->eof()) return true;
  const int64_t background = w->value(1);
  const int64_t foreground = w->value(2);
  try {
    const uint32_t recno = t->recNo();
    // When the lock is not obtained nothing is written, and true closes the window.
    if (!core::NET_LOCK(recno, t->alias())) return true;
    t->setNumber("BACKGROUND", static_cast<double>(background));
    t->setNumber("FOREGRAUND", static_cast<double>(foreground));
    t->unlockRecord(recno);
    t->skip(0);
  } catch (const std::exception& e) {
    const uint32_t recno = t->recNo();
    // refusedWrite decides what happens: true keeps the window open on the record that was
    // current, false closes it. Either way false is returned, so DOSAVEANDEXIT does not close the
    // window again.
    if (refusedWrite(kArea, core::kColorDbf, kWindow, e.what())) {
      colourTable()->goTo(recno);
    } else {
      w->close();
    }
    return false;
  }
  // The settings follow the table only after the write has gone through; a refused Save does not
  // touch the program colours here.
  core::settings().BGFONT = core::NUMCOLOR2RGB(background);
  core::settings().FGFONT = core::NUMCOLOR2RGB(foreground);
  repaintColourUsers();
  return true;
}

void repaintColourUsers() {
  // Only the viewports are asked to repaint; the editors' lists read BGFONT and FGFONT through
  // BGEDITCOLOR each time they paint.
  if (ui::MainWindow* main = ui::MainWindow::instance())
    if (main->browse()) main->browse()->viewport()->update();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<TableEditor*>(w)) editor->list()->viewport()->update();
}

}  // namespace postkeep::editors
