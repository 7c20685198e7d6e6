// postkeep-cli renew and renew-code: stored topics fetched again.
#include <ostream>

#include "app/cli.h"
#include "app/cli_fetch_session.h"
#include "app/cli_forum.h"
#include "fetch/forum_table.h"
#include "fetch/code_refresh.h"
#include "fetch/renewal.h"

namespace postkeep::app {
namespace {

int runRenew(Context& ctx) {
  const std::string forum = requiredOption(ctx.args, "--forum");
  int64_t topic = numberOption(ctx.args, "--topic", true);
  if (!ctx.args.positional().empty()) throw UsageError("unexpected argument");
  // The number must be at least 1 here and must fit TOPICNO once the table is open, both before
  // renewTopic runs.
  if (topic < 1) throw UsageError("--topic needs a topic number");
  FetchSession session(ctx, forum);
  requireTopicFits(*fetch::forumTable(), topic);
  uint32_t before = session.records();
  fetch::renewTopic(topic, true);
  // Only records added to the table count: 40 before and 43 after reports 3 posts added, so posts
  // updated where they stand add nothing.
  return session.finish(ctx.out, "topic " + std::to_string(topic) + " renewed: " +
                                     std::to_string(session.records() - before) + " posts added");
}

int runRenewCode(Context& ctx) {
  const std::string forum = requiredOption(ctx.args, "--forum");
  if (!ctx.args.positional().empty()) throw UsageError("unexpected argument");
  FetchSession session(ctx, forum);
  uint32_t before = session.records();
  // The session clears fetchFlags but not these, so a stop left from earlier would end NEWFWCODE
  // at once; Ctrl+C sets it again through the event pump.
  fetch::codeRefreshFlags().stopRequest = false;
  fetch::NEWFWCODE();
  return session.finish(ctx.out,
                        "topics with code renewed: " + std::to_string(session.records() - before) + " posts added");
}

POSTKEEP_CLI_COMMAND("renew", "renew --forum NAME --topic N    fetch a topic again, updating stored posts",
                     runRenew);
POSTKEEP_CLI_COMMAND("renew-code", "renew-code --forum NAME    fetch every topic with code posts again",
                     runRenewCode);

}  // namespace
}  // namespace postkeep::app
