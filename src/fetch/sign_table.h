// The sign replacement table HTMLSIGN.DBF as the program-wide list AHTMLSIGN.
#pragma once

namespace postkeep::fetch {

// Replaces AHTMLSIGN with the visible rows of HTMLSIGN.DBF (program folder,
// the working directory) in physical order, texts with their field padding.
// A table that does not open gives the message "Error open DBF" and leaves the
// list empty. Work area 1 is selected again at the end.
void DOFILLHTMLSIGN();

}  // namespace postkeep::fetch
