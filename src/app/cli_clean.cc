// postkeep-cli clean: every stored body and code text cleaned again.
#include <ostream>

#include "app/cli.h"
#include "app/cli_fetch_session.h"
#include "fetch/body_cleaning.h"

namespace postkeep::app {
namespace {

// --forum is taken before positional(), so any leftover word or unknown --option is a usage error.
int runClean(Context& ctx) {
  const std::string forum = requiredOption(ctx.args, "--forum");
  if (!ctx.args.positional().empty()) throw UsageError("unexpected argument");
  FetchSession session(ctx, forum);
  // A false result ends with exit 1; the count prints only after cleaning succeeded.
  if (!fetch::DOCLEANBODY("FORUM.DBF", "FORUM.CDX")) throw CommandError("the post table is in use elsewhere");
  ctx.out << session.records() << " records cleaned\n";
  return 0;
}

POSTKEEP_CLI_COMMAND("clean", "clean --forum NAME    clean every stored post from HTML again", runClean);

}  // namespace
}  // namespace postkeep::app
