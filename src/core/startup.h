// The program's start and end (the main module POSTKEEP): everything that
// runs before the main window opens, and the end after it closed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/config_ini.h"

namespace postkeep::core {

struct StartResult {
  // False: the connectivity check failed after its message; end the program
  // (exit code 1) without opening a window.
  bool proceed = false;
  IniValues ini;         // the sixteen Config.ini values as read (or written) at start
  bool postTableOpen = false;  // FORUM is open in work area 1
};

// The start-up, steps 1 to 11, in the working directory, which must be the
// program folder (tables are found there by bare file name):
//  1. loads appConfig() from postkeep.ini; sets every setting to its start
//     value (CWORKPATH = program_folder) and the runtime settings (hidden
//     deleted rows, date format, epoch);
//  2. ISINTERNET(); on failure returns proceed = false;
//  3. reads the arguments: an argument whose first two characters, upper-
//     cased, are "/D" sets LDEBUG; "/T" sets the toolbar divisor 14 and
//     offset 26; anything else is ignored;
//  4. with LDEBUG opens "_LOGIT2.TXT" in the working directory and logs
//     "Start : hh:mm:ss";
//  5. LOADCONFIG with the defaults; NTRANSPARENT = the number at the start of
//     Transparency (0 for no number), CTRANSLATECP = TranslateCP;
//  6. COLOR.DBF: created when missing; BGFONT and FGFONT from its first row
//     (else "Error open DBF" titled "COLOR.DBF", start colours kept);
//  7.-9. NOTUSER.DBF, HTMLSIGN.DBF, FORUMDIR.DBF created when missing; the
//     forum list's structure check;
//  10. CWORKPATH, CWORKURL, CWORKSIGN from the forum list's first visible row
//     (else "Error open DBF" titled "FORUMDIR.DBF", start values kept); a
//     list without visible rows keeps them too;
//  11. the post table of CWORKPATH prepared and opened (openPostTable).
// Throws EndProgram when the post table is held by another process while it
// is created (after the "Error create DBF" message).
StartResult startUp(const std::vector<std::string>& args, const std::string& program_folder);

// Step 13, at the program's end: with LDEBUG logs "Ende  : hh:mm:ss" and
// closes the debug log.
void finishRun();

// The number at the start of a text, as the xBase VAL() reads it: leading
// blanks, an optional sign, digits; 0 when there is none.
long leadingNumber(const std::string& text);

}  // namespace postkeep::core
