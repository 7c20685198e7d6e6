// What the download commands (mirror, renew, renew-code, clean) share: the
// chosen forum made the working forum with its post table open in work area 1,
// the libcurl binding installed, a terminal screen with a progress bar, and
// Ctrl+C as the stop request.
//
// Ctrl+C once: the stop request; the run ends after the topic under way
// (requests in flight are dropped). Ctrl+C twice: the run ends at once at the
// next point where no record is half written (after a stored post, a page, a
// failed fetch; running transfers are broken off): the tables are closed, so
// that they are consistent on disk, and the program exits with 130.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/cli.h"
#include "fetch/error_list.h"

namespace postkeep::app {

class FetchSession {
 public:
  // Reads postkeep.ini, makes the forum chosen by name the working forum and
  // opens its post table; throws CommandError when that fails.
  FetchSession(Context& ctx, const std::string& forum);
  ~FetchSession();  // closes the tables, restores the screen and Ctrl+C
  FetchSession(const FetchSession&) = delete;
  FetchSession& operator=(const FetchSession&) = delete;

  // Records in the post table now (0 when it is not open).
  uint32_t records() const;
  // Whether the user asked to stop (Ctrl+C).
  bool interrupted() const;
  // The entries the error list window was given during the run.
  const std::vector<fetch::ErrorEntry>& errors() const;

  // Ends the progress display, prints the summary line, the error list and
  // the pages skipped for their HTTP status; returns the exit code: 130 after
  // Ctrl+C, 1 when fetches failed or pages were refused by the server (other
  // than with 404), else 0.
  int finish(std::ostream& out, const std::string& summary);

 private:
  Context& ctx_;
};

// "--name VALUE"; UsageError when it is missing.
std::string requiredOption(Args& args, const char* name);
// "--name N" as a whole number; UsageError when missing (if required) or not one.
int64_t numberOption(Args& args, const char* name, bool required, int64_t fallback = 0);

}  // namespace postkeep::app
