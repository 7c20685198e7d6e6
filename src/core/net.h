// Shared table access with a bounded retry: 30 attempts 0.1 s apart.
//
// Every table the program opens goes through NET_USE, every record changed
// in place is locked through NET_LOCK, every post added goes through
// NET_APPEND. They act on the program's work areas (xbase::workAreas()).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace postkeep::core {

// Attempts of one operation before it gives up (a budget of 3 s, 0.1 s a wait).
inline constexpr int kNetAttempts = 30;

// Opens the table read-write in the selected work area under the alias (the
// upper-cased base name when empty), with its index bag when one exists.
// A missing file shows "<file> not found" (as passed) and returns false with
// no attempt and no wait. A table another process holds (xbase Busy) is
// tried again after a wait, 30 attempts in all. Any other failure of the
// engine (damaged file...) returns false at once. Both modes open the table
// exclusively: the engine's default mode, which the program never changes,
// is exclusive; `exclusive` is kept for the callers' intent.
bool NET_USE(const std::string& file, bool exclusive = false, std::string alias = {});
// Locks a record of the table under this alias (default: the selected area's),
// keeping other locks; on failure releases that record's lock and retries.
bool NET_LOCK(uint32_t recno, std::string_view alias = {});
// Appends a blank record (locked, current) to the table under the alias;
// retries while the append lock is held elsewhere.
bool NET_APPEND(std::string_view alias = {});

// The wait between attempts: 100 ms of blocking sleep unless replaced
// (tests count attempts instead of waiting); nullptr restores it.
void setNetWait(std::function<void()> wait);
// Attempts made by the last NET_ operation (0 for a missing file).
int netLastAttempts();
// Why the last NET_USE failed, in the operating system's words where it has
// any ("Permission denied", "No such file or directory", "... is in use by
// another process", what is damaged); "" after a success.
const std::string& netLastReason();

}  // namespace postkeep::core
