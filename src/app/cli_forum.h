// What every command that works on one forum does first: the program
// configuration read, the settings at their start values, the debug log
// opened with /D, the forum chosen by name made the working forum, and its
// post table open in work area 1 under the alias FORUM.
#pragma once

#include <cstdint>
#include <string>

#include "app/cli.h"
#include "xbase/table.h"

namespace postkeep::app {

// Throws CommandError when no forum row matches or the table cannot be opened.
void openWorkingForum(Context& ctx, const std::string& forum);

// Throws CommandError when the topic number does not fit the post table's
// TOPICNO field (it would read back as another number).
void requireTopicFits(const xbase::Table& table, int64_t topic);

}  // namespace postkeep::app
