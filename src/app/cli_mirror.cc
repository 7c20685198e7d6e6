// postkeep-cli mirror: a range of topics fetched from the forum and stored.
#include <ostream>

#include "app/cli.h"
#include "app/cli_fetch_session.h"
#include "app/cli_forum.h"
#include "core/app_config.h"
#include "fetch/forum_table.h"
#include "fetch/range_download.h"

namespace postkeep::app {
namespace {

int runMirror(Context& ctx) {
  const std::string forum = requiredOption(ctx.args, "--forum");
  int64_t from = numberOption(ctx.args, "--from", true);
  int64_t to = numberOption(ctx.args, "--to", true);
  std::optional<std::string> jobsText = ctx.args.option("--jobs");
  if (!ctx.args.positional().empty()) throw UsageError("unexpected argument");
  // The range is checked before the session touches any table, so --from 5 --to 3 fails here with
  // nothing opened.
  if (from < 1 || to < from) throw UsageError("the range needs 1 <= A <= B");
  int64_t jobs = 0;
  if (jobsText) {
    // --jobs goes through a one-option Args so numberOption applies the same whole-number check
    // and message as the other options; 0 remains the marker for no override.
    Args again({"--jobs", *jobsText});
    jobs = numberOption(again, "--jobs", true);
    if (jobs < 1 || jobs > 64) throw UsageError("--jobs needs a number from 1 to 64");
  }

  FetchSession session(ctx, forum);
  // Set only after the session exists, because openWorkingForum reloads the configuration and
  // would overwrite an earlier assignment.
  if (jobs > 0) core::appConfig().Jobs = static_cast<int>(jobs);
  uint32_t before = session.records();
  xbase::Table* table = fetch::forumTable();
  // Checked with the top of the range, the largest topic number the download will store.
  requireTopicFits(*table, to);
  table->goBottom();
  fetch::runRangeDownload(from, to, table->recNo());
  // Posts stored are the growth in record count, e.g. 120 records before and 170 after reports 50
  // stored and 170 in the table.
  uint32_t after = session.records();
  return session.finish(ctx.out, "topics " + std::to_string(from) + ".." + std::to_string(to) + ": " +
                                     std::to_string(after - before) + " posts stored, " + std::to_string(after) +
                                     " in the table");
}

POSTKEEP_CLI_COMMAND("mirror",
                     "mirror --forum NAME --from A --to B [--jobs K]    fetch and store topics A to B",
                     runMirror);

}  // namespace
}  // namespace postkeep::app
