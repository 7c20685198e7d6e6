// The editors' hold on their tables: opened exclusively in a work area of
// their own for as long as the window is open, and opened again after a
// write the file refused.
#pragma once

#include <string>

namespace postkeep::editors {

// Opens the file exclusively in the work area through NET_USE (30 attempts
// while another process holds it); the area selected before is selected
// again, so that the rest of the program keeps working on the post table
// while an editor is open. False when it did not open.
bool openExclusive(int area, const char* file);
// Closes the area; a failure to write what it still held is logged only
// (it was reported when it was refused).
void closeArea(int area, const char* window);
// After a write the table refused (a full disk, a file that cannot be
// written): "Error write DBF" and the reason, titled with the file name;
// then the table is opened again so that its record buffer holds what the
// file holds, not the refused change. False when it could not be opened
// again ("Error open DBF" was shown).
bool refusedWrite(int area, const char* file, const char* window, const std::string& reason);

}  // namespace postkeep::editors
