// The current forum's post table: work area 1, alias FORUM.
#pragma once

#include <cstdint>

#include "xbase/table.h"

namespace postkeep::fetch {

inline constexpr int kForumArea = 1;

// Selects work area 1 and returns its table, nullptr when none is open.
xbase::Table* forumTable();
// The current record number of the post table, 0 when none is open.
uint32_t forumRecNo();

}  // namespace postkeep::fetch
