// postkeep-cli forums: the forum list, or the forum chosen by a name.
#include <ostream>

#include "app/cli.h"
#include "core/app_config.h"
#include "core/forums.h"
#include "core/settings.h"

namespace postkeep::app {
namespace {

// Only trailing spaces go, so a name padded to its field width prints without them; leading spaces
// stay.
std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

void printRow(std::ostream& out, const core::ForumRow& row) {
  // One tab-separated line per row, in the order name, folder, URL, sign.
  out << trimRight(row.name) << "\t" << row.localPath << "\t" << row.url << "\t" << row.sign << "\n";
}

// Stray positional arguments are refused before any file is read. Without --forum every row is
// printed; with it, only the row chooseForum picks. A name that matches nothing ends in a
// CommandError rather than an empty listing.
int runForums(Context& ctx) {
  std::optional<std::string> name = ctx.args.option("--forum");
  if (!ctx.args.positional().empty()) throw UsageError("unexpected argument");
  core::loadAppConfig(ctx.home);
  core::resetSettings(ctx.home);
  auto rows = core::forumRows(ctx.home);
  if (!rows) throw CommandError("the forum list cannot be read");
  if (!name) {
    for (const core::ForumRow& row : *rows) printRow(ctx.out, row);
    return 0;
  }
  std::optional<core::ForumRow> chosen = core::chooseForum(*rows, *name);
  if (!chosen) throw CommandError("no forum matches '" + *name + "'");
  printRow(ctx.out, *chosen);
  return 0;
}

POSTKEEP_CLI_COMMAND("forums", "forums [--forum NAME]    list the forums (name, folder, URL, sign), or the one chosen by NAME",
                     runForums);

}  // namespace
}  // namespace postkeep::app
