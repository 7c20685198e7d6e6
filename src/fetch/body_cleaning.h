// Body cleaning: the text cleaning of the download run once more over every
// stored post of the current forum, with the sign list as it is now: bodies
// and code texts cleaned again from their stored form, the posts of each
// topic numbered anew, attachment flags set. Works on the post table opened
// exclusively and cannot be interrupted.
#pragma once

#include <string>
#include <string_view>

namespace postkeep::fetch {

// `dbf` and `cdx` are the post table's and its index's file names in the
// forum folder CWORKPATH ("FORUM.DBF", "FORUM.CDX"). Returns false when the
// exclusive open failed (nothing changed; "Error open DBF"). Either way the
// table is opened again for the main window afterwards (reopenForumTable);
// when another program still holds it, the download view hears
// postTableClosed.
bool DOCLEANBODY(const std::string& dbf, const std::string& cdx);

// The code text cleaning of a stored post: a first line (laid out 90 wide)
// holding `<div class=` removed wherever it occurs, the code tags turned into
// text, NUL bytes into line breaks, trimmed at both ends.
std::string cleanStoredCode(std::string_view code);

}  // namespace postkeep::fetch
