/*
 * Prepares the forum a command works on: openWorkingForum loads the configuration and settings,
 * hides deleted records, opens the debug log when asked, picks the forum row by name, applies it
 * and opens its post table, turning each failure into a CommandError; requireTopicFits checks a
 * topic number against the TOPICNO field.
 */
#include "app/cli_forum.h"

#include <optional>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/forums.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "fetch/post_store.h"
#include "xbase/table.h"

namespace postkeep::app {

void openWorkingForum(Context& ctx, const std::string& forum) {
  core::loadAppConfig(ctx.home);
  core::resetSettings(ctx.home);
  xbase::setHideDeleted(true);
  if (ctx.debug) {
    core::settings().LDEBUG = true;
    core::openDebugLog(ctx.home);
  }
  auto rows = core::forumRows(ctx.home);
  if (!rows) throw CommandError("the forum list cannot be read");
  std::optional<core::ForumRow> chosen = core::chooseForum(*rows, forum);
  if (!chosen) throw CommandError("no forum matches '" + forum + "'");
  core::applyForum(*chosen);
  // An EndProgram thrown while opening the table is reported as the table being held by another
  // program instead of ending the run.
  try {
    if (!core::openPostTable(chosen->localPath))
      throw CommandError("the post table of " + chosen->localPath + " cannot be opened: " + core::postTableFailure());
  } catch (const core::EndProgram&) {
    throw CommandError("the post table of " + chosen->localPath + " is held by another program");
  }
}

void requireTopicFits(const xbase::Table& table, int64_t topic) {
  if (!fetch::topicNoFits(table, topic))
    throw CommandError("topic " + std::to_string(topic) + " does not fit the post table's TOPICNO field");
}

}  // namespace postkeep::app
