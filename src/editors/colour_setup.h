// The colour setup "COLOR_SETUP": the two program colours BGFONT
// (background) and FGFONT (text) as colour numbers (red + green x 256 +
// blue x 65536, -1 for none) in the one record of COLOR.DBF (work area 5,
// held exclusively while the window is open).
//
// A colour picked with COLORPICKER is in force at once, before any Save, for
// the rest of the run: the post grid and the editors' lists draw it the next
// time they paint (they are asked to repaint). Windows made afterwards take
// it too; windows that exist keep the colours they were made with. Only
// Save stores the numbers, so that the next start uses them; a number typed
// into a box takes effect only with Save. An unset colour (-1) is drawn in
// the default colour of whatever shows it.
#pragma once

#include <QString>

namespace postkeep::editors {

inline constexpr int kColourWidth = 330;
inline constexpr int kColourHeight = 100;

// Menu "&Database" -> "&Color".
void SETUP_COLOR();
void DOCOLORINIT(const QString& window);
void COLOR_STORE();
// 1: the background colour, 2: the text colour. Cancelling the colour
// dialog changes nothing.
void COLORPICKER(int which);
void DOSAVEANDEXIT();
// Writes the two numbers into the table's current record and makes them
// the program colours. False only when the table refused the write (then
// nothing changed; the window stays open); a record lock not obtained or
// a table without a record give true with nothing changed, as nothing is
// there to report.
bool COLOR_REPLACE();

// The windows that draw with BGFONT and FGFONT as they paint (the post grid,
// the editors' record lists) paint again.
void repaintColourUsers();

}  // namespace postkeep::editors
