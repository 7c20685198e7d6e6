// What every command that works on one forum does first: the program
// configuration read, the settings at their start values, the debug log
// opened with /D, the forum chosen by name made the working forum, and its
// post table open in work area 1 under the alias FORUM.
#pragma once

#include <string>

#include "app/cli.h"

namespace postkeep::app {

// Throws CommandError when no forum row matches or the table cannot be opened.
void openWorkingForum(Context& ctx, const std::string& forum);

}  // namespace postkeep::app
