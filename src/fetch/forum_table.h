// The current forum's post table: work area 1, alias FORUM.
#pragma once

#include <cstdint>
#include <string>

#include "xbase/table.h"

namespace postkeep::fetch {

inline constexpr int kForumArea = 1;

// Selects work area 1 and returns its table, nullptr when none is open.
xbase::Table* forumTable();
// The current record number of the post table, 0 when none is open.
uint32_t forumRecNo();

// Opens the post table CWORKPATH + `dbf` in work area 1 (alias FORUM) for the
// main window again after an operation had it closed: index CWORKPATH +
// `cdx`, order MSGDATE, on its last record, the grid going to `recno`. The
// open waits as every open does for a table another program holds; when
// that program does not let go meanwhile, work area 1 stays empty, the
// download view hears postTableClosed, and false is returned. Called again
// later (by the front end), it succeeds once the other program has let go.
bool reopenForumTable(const std::string& dbf, const std::string& cdx, uint32_t recno);

}  // namespace postkeep::fetch
