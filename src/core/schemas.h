// The program's tables: field lists, the post table's index tags, the default
// rows, and the creators and structure checks run at start and at a forum
// switch. Every creator and check reports its own failures with message boxes
// and returns nothing; those that open a table leave work area 1 selected.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings.h"
#include "xbase/field.h"
#include "xbase/table.h"

namespace postkeep::core {

// Work areas of the tables.
inline constexpr int kAreaForum = 1;
inline constexpr int kAreaForumDir = 2;
inline constexpr int kAreaHtmlSign = 3;
inline constexpr int kAreaNotUser = 4;
inline constexpr int kAreaColor = 5;

// File names.
inline constexpr const char* kForumDbf = "FORUM.DBF";
inline constexpr const char* kForumCdx = "FORUM.CDX";
inline constexpr const char* kForumDirDbf = "FORUMDIR.DBF";
inline constexpr const char* kHtmlSignDbf = "HTMLSIGN.DBF";
inline constexpr const char* kNotUserDbf = "NOTUSER.DBF";
inline constexpr const char* kColorDbf = "COLOR.DBF";
inline constexpr const char* kForumDirImport = "_FORUMDIR.DBF";  // in the working directory

// Field lists, in table order.
const std::vector<xbase::FieldDef>& forumFields();     // the post record, 14 fields
const std::vector<xbase::FieldDef>& forumDirFields();  // 4 fields
const std::vector<xbase::FieldDef>& htmlSignFields();
const std::vector<xbase::FieldDef>& notUserFields();
const std::vector<xbase::FieldDef>& colorFields();

// The five tags of FORUM.CDX in creation order.
struct TagDef {
  const char* name;
  const char* expression;
  bool unique;
};
const std::vector<TagDef>& forumTags();
// The tags the program knows for one of its own tables, by file name: the
// five tags for a post table (FORUM.DBF, any case), none for the others.
std::vector<xbase::TagInfo> knownTags(const std::string& dbf);
// The tags a post table's bag should have: the five tags in their order,
// then any others of `present` (which keep their definitions).
std::vector<xbase::TagInfo> withForumTags(const std::vector<xbase::TagInfo>& present);

// Thrown after the "Error create DBF" message (the post table is held by
// another process): the program must end now. Front ends catch it at the top
// and exit with exitCode, so that destructors run and the debug log closes;
// nothing else runs in between.
struct EndProgram : std::runtime_error {
  explicit EndProgram(int code = 1) : std::runtime_error("program ends"), exitCode(code) {}
  int exitCode;
};

// "Error open DBF" with the title given (file name or path), and on the next
// line the reason: the one given, else why the last NET_USE failed.
void showErrorOpenDbf(const std::string& title, const std::string& reason = {});

// CREATESETUP: creates the empty post table (and memo file). When another
// process holds the file, shows "Error create DBF" (five lines) and throws
// EndProgram. Other failures are left to the caller: the reason is
// returned ("" when the table was made).
std::string CREATESETUP(const std::string& dbf);
// CREATEINDEX: opens the post table exclusively (alias FORUM) in the selected
// work area, creates the five tags and closes the table. The bag is built in
// a file of its own beside FORUM.CDX, which it replaces once complete, so a
// process killed meanwhile leaves no bag with some of the tags.
void CREATEINDEX(const std::string& dbf, const std::string& cdx);
// Whether a post table of these fields is rebuilt by CHECKDBF: it has not 14
// fields, or its TOPICNO is narrower than today's (tables made before
// TOPICNO held any phpBB topic id). Names, types and other widths count not.
bool postTableNeedsUpgrade(const std::vector<xbase::FieldDef>& fields);
// CHECKDBF: opens the post table; when postTableNeedsUpgrade it is rebuilt:
// FORUM.DBF/.FPT become OLDDBFFF.DBF/.FPT, a new table is created and every
// old row appended by field name (marked rows too, still marked), the
// OLDDBFFF files deleted. Rows whose old TOPICNO overflowed ("******") take
// their number from their LINK when it is whole. The old index bag is
// deleted first and the bag made anew afterwards (a bag of the old structure
// would not match). The table is closed in every case.
//
// The upgrade survives a kill at any point: the new table is filled as
// NEWDBFFF.DBF/.FPT; once complete, the OLDDBFFF files go and it takes its
// name. OLDDBFFF or NEWDBFFF files found at the start mean an upgrade broken
// off, which is finished before anything else (a table an older version of
// the program filled in place gets the old rows it lacks). When it
// cannot be finished, "Error upgrade DBF" names the files that keep the old
// rows, and upgradePending() stays true.
void CHECKDBF(const std::string& folder, const std::string& file);
// Whether the folder holds the old files of a post table upgrade that is not
// finished (the post table must not be used then).
bool upgradePending(const std::string& folder);
// The same for the forum list in the program folder.
bool forumListUpgradePending(const std::string& folder);
// CREATEFORUMDBF: creates the forum list in work area 2; imports
// "_FORUMDIR.DBF" from the working directory when present (every thread sign
// then "?&t=", the import file deleted after a successful import), else
// appends the four default forums with the list's own folder as LOCALPATH.
// The list is filled under a temporary name and renamed in once complete: an
// import that fails ("Error append from _FORUMDIR.DBF" and the reason)
// leaves no list and the import file, so the next start tries again.
void CREATEFORUMDBF(const std::string& dbf);
// CHECKFORUMDIR: when the forum list has not 4 fields it becomes
// "OLDDBFFD.DBF", a new list is made (CREATEFORUMDBF) and the old rows are
// appended by field name. Work area 2 is closed in every case. Survives a
// kill as CHECKDBF does.
void CHECKFORUMDIR(const std::string& folder, const std::string& file);
// CREATESTRIPHTML: sets AHTMLSIGN to GETHTMLSIGN() and writes the pairs as
// rows of a new sign table.
void CREATESTRIPHTML(const std::string& dbf);
// CREATENOTUSER: the empty ignored-author table.
void CREATENOTUSER(const std::string& dbf);
// CREATECOLOR: the colour table with one row: SYSCOLOR2NUM(5) as BACKGROUND,
// SYSCOLOR2NUM(8) as FOREGRAUND.
void CREATECOLOR(const std::string& dbf);

// The 115 default sign pairs (sign, replacement) in their order.
std::vector<SignPair> GETHTMLSIGN();

// Colour number (red + green*256 + blue*65536) to triple; absent or -1 gives
// the unset triple. Taken as a 32-bit two's-complement integer; bits above
// the lowest 24 are ignored.
Rgb NUMCOLOR2RGB(std::optional<int64_t> n = std::nullopt);
// The colour number of a Windows system colour index: GetSysColor on Windows.
// Elsewhere fixed values: index 5 (window background) white 16777215, every
// other index (8, window text, among them) black 0.
int64_t SYSCOLOR2NUM(int index);

// A folder with a trailing separator.
std::string withSeparator(std::string folder);

// LOCALPATH as stored for a forum folder (ending with a separator): the
// folder itself when it fits the field, else, for a folder inside the
// program folder, its path relative to it ("./" for the program folder
// itself). nullopt when neither fits: a path is never cut.
std::optional<std::string> storedLocalPath(const std::string& folder, const std::string& program_folder);
// The folder a stored LOCALPATH names: a relative one lies in the program
// folder. "" stays "".
std::string localPathFolder(const std::string& stored, const std::string& program_folder);
// The message refusing a folder storedLocalPath() cannot store.
std::string localPathTooLong(const std::string& folder);

}  // namespace postkeep::core
