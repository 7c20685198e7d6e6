// The forum list as the rest of the program uses it: the visible rows, the
// choice of a forum by name, switching the working forum's settings, and
// opening a forum's post table.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace postkeep::core {

// One visible row of FORUMDIR.DBF.
struct ForumRow {
  int position = 0;        // 1-based among the visible rows (the selector's item)
  std::string name;        // FORUMNAME as stored: 40 characters, blank-padded
  std::string localPath;   // LOCALPATH without trailing blanks, ending with '/'
  std::string url;         // FORUMURL without trailing blanks
  std::string sign;        // THREADSIGN without trailing blanks
};

// The visible rows of the forum list in the program folder, in record order.
// Opens FORUMDIR.DBF exclusively in work area 2 and closes it again (work
// area 1 is selected afterwards). nullopt after "Error open DBF" (title
// "FORUMDIR.DBF"), or after "FORUMDIR.DBF not found" when it is missing.
std::optional<std::vector<ForumRow>> forumRows(const std::string& program_folder);

// Chooses a forum the way the forum selector does with the saved name: a row
// matches when its lower-cased FORUMNAME begins with the lower-cased name; a
// later match wins; an empty name matches every row (so the last is chosen).
// nullopt when no row matches or the list cannot be read.
std::optional<ForumRow> findForum(const std::string& name, const std::string& program_folder);
// The same choice among rows already read.
std::optional<ForumRow> chooseForum(const std::vector<ForumRow>& rows, const std::string& name);

// Makes the row the working forum: CWORKPHPBB (name as stored), CWORKPATH,
// CWORKURL and CWORKSIGN.
void applyForum(const ForumRow& row);

// Prepares and opens the post table of a forum folder in work area 1, as the
// start-up and a forum switch do: creates FORUM.DBF when missing, runs its
// structure check, creates FORUM.CDX when missing, then opens FORUM.DBF under
// the alias FORUM with FORUM.CDX as its only index, MSGDATE controlling, on
// the last record. False after "Error open DBF" with the table's full path
// and the reason, which postTableFailure() keeps until the next call.
// May throw EndProgram (see CREATESETUP).
bool openPostTable(const std::string& folder);
const std::string& postTableFailure();

}  // namespace postkeep::core
