// Layout scaling: windows designed for one size keep their controls in
// proportion at any other size.
//
// A window's controls are the named widgets placed directly on its canvas
// (the central widget of a main window, else the window itself). GETLAYOUT
// records each control's geometry and font size once; LAYOUTADJUST moves and
// sizes every recorded control by a horizontal and a vertical factor
// (columns and widths follow the horizontal one; rows, heights and font
// sizes the vertical one). The main window "FORUM" sets the program's zoom
// factors from its own size each time it is laid out; every other window is
// laid out by the factors in force, so the dialogs opened from the main
// window open scaled like it.
//
// Typical use in a dialog (the editors): read GETZOOMFACTOR(), GETLAYOUT(this),
// resize to design size x factors x 0.9, LAYOUTADJUST(this, designW, designH),
// centre; and LAYOUTADJUST again from the dialog's resize event.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QTableView;
#include <vector>

namespace postkeep::ui {

inline constexpr const char* kMainWindowName = "FORUM";

struct ZoomFactors {
  double horizontal = 1.0;
  double vertical = 1.0;
};

// One control as it was when first recorded.
struct LayoutRecord {
  QString window;   // upper case
  QString control;  // upper case
  QString type;     // "LABEL", "TEXTBOX", "BROWSE", "RADIOGROUP", ...
  int row = 0, col = 0, width = 0, height = 0;
  double fontSize = 0;  // points; 0 when the control has no point size
};

// The widget a window's controls are placed on.
QWidget* canvasOf(QWidget* window);
// The control type of a widget as the layout names it. A widget may name its
// own type with the dynamic property "controlType" (the radio group
// container says "RADIOGROUP").
QString controlType(const QWidget* control);

// Records every control of the window that has no record yet.
void GETLAYOUT(QWidget* window);
// Lays out the window's recorded controls (see the file comment). For the
// main window the factors become its size divided by the design size.
void LAYOUTADJUST(QWidget* window, int designWidth, int designHeight);
ZoomFactors GETZOOMFACTOR();
// Whether the window system draws with visual styles, so that a window need
// not be hidden while it is laid out. Always true with Qt.
bool ISAPPXPTHEMED();

// A window whose canvas is smaller than the window (a main window with menu,
// tool and status bars) tells which part of its design the canvas shows: the
// controls are then placed by the canvas's own factors, so that they always
// fill the room the bars leave, and the rows above the area's top (where a
// toolbar lay in the design) are taken by the bar: controls below that row
// move up by it. Without it they follow the zoom factors.
void setCanvasDesignArea(QWidget* window, QRect area);

// A grid's rows are as high as its property "designRowHeight" by the vertical
// factor, or as the scaled font needs. Its columns fit their widest entry on
// screen after each layout; an empty grid takes the widths of its property
// "designColumnWidths" (a list of numbers) by the horizontal factor `h`. When
// the entries need more room than the grid has, the widest columns are cut
// to one common width so that every column stays in sight.
void fitColumns(QTableView* browse, double h);

// The radio group's spacing between buttons, before the factor.
inline constexpr int kRadioSpacing = 87;

// The layout table (for tests and diagnostics).
const std::vector<LayoutRecord>& layoutTable();
// Forgets every record and sets the factors back to 1 (tests that build
// several main windows in one process).
void resetLayout();

}  // namespace postkeep::ui
