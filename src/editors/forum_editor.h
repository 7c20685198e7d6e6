// The forum list editor "EDIT_PHPBB" over FORUMDIR.DBF (work area 99): the
// forum's name, its thread sign, its folder (with a folder picker) and its
// topic page URL.
//
// The editor does not touch the working forum: a changed entry takes effect
// when that forum is next chosen in the main window; added, renamed and
// deleted entries show in the main window's forum selector after the next
// start.
#pragma once

#include <QString>
#include <string>

namespace postkeep::editors {

// Menu "&Database" -> "&phpBB"; the toolbar divisor is not used.
void EDIT_PHPBB(int toolbarDivisor = 0);
void DOPHPINIT(const QString& window, int width, int height);
void FORUMDIR_STORE();
void FORUMDIR_APPEND();
void FORUMDIR_REPLACE();
void FORUMDIR_DELETE();
// The folder picker of Button_PATH: the chosen folder, with a separator
// appended when it has none, into Text_LOCALPATH (relative to the program
// folder when only that fits the field; refused when neither fits); the
// table changes only with a later Save.
void GETLOCALFOLDER();

// The folder the picker starts in: empty until the picker is first used,
// then CWORKPATH of that moment for the rest of the program run.
const std::string& pickerStartFolder();
// Forgets it (tests that start the program more than once).
void resetPickerStartFolder();

}  // namespace postkeep::editors
