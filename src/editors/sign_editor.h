// The HTML sign editor "EDIT_HTMLSIGN" over HTMLSIGN.DBF (work area 98): the
// sign sequence of a post's HTML and the text that replaces it.
//
// The sign list the parser and the body cleaning use is not reloaded here:
// saved pairs take effect at the next "clean &all from HTML" run or after
// the next start.
#pragma once

#include <QString>

namespace postkeep::editors {

// Menu "&Database" -> "&HTML Sign"; the toolbar divisor is not used.
void EDIT_HTMLSIGN(int toolbarDivisor = 0);
void DOHTMLINIT(const QString& window, int width, int height);
void HTMLSIGN_STORE();
void HTMLSIGN_APPEND();
void HTMLSIGN_REPLACE();
void HTMLSIGN_DELETE();

}  // namespace postkeep::editors
