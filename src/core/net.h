// Shared table access with a bounded retry: 30 attempts 0.1 s apart.
#pragma once

#include <string>
#include <string_view>

namespace postkeep::core {

// Opens the table in the selected work area. A missing file shows the
// message "<file> not found" and returns false at once.
bool NET_USE(const std::string& file, bool exclusive = false, std::string alias = {});
// Locks a record of the table under this alias (default: the selected area's).
bool NET_LOCK(uint32_t recno, std::string_view alias = {});
// Appends a blank record (locked, current) to the table under the alias.
bool NET_APPEND(std::string_view alias = {});

}  // namespace postkeep::core
