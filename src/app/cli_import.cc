// postkeep-cli import-page: what fetched topic pages go through during a
// download, for page files already on disk (no network).
#include <filesystem>
#include <ostream>

#include "app/cli.h"
#include "app/cli_forum.h"
#include "core/debug_log.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "fetch/page_parser.h"
#include "tools/curl_transfer.h"
#include "xbase/work_areas.h"

namespace postkeep::app {
namespace {

int64_t topicNumber(Args& args) {
  std::optional<std::string> text = args.option("--topic");
  if (!text) throw UsageError("--topic is required");
  try {
    size_t used = 0;
    const long long value = std::stoll(*text, &used);
    if (used == text->size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  throw UsageError("--topic needs a topic number, not '" + *text + "'");
}

// Closes the tables and the debug log however the command ends.
struct ImportRun {
  ~ImportRun() {
    xbase::workAreas().closeAll();
    xbase::workAreas().select(core::kAreaForum);
    if (core::settings().LDEBUG) core::closeDebugLog();
  }
};

int runImportPage(Context& ctx) {
  std::optional<std::string> forum = ctx.args.option("--forum");
  if (!forum) throw UsageError("--forum is required");
  const int64_t topic = topicNumber(ctx.args);
  const bool renew = ctx.args.flag("--renew");
  const std::vector<std::string> files = ctx.args.positional();
  if (files.empty()) throw UsageError("give at least one page FILE");

  std::vector<std::filesystem::path> paths;
  for (const std::string& file : files) {
    std::filesystem::path path(file);
    if (path.is_relative()) path = std::filesystem::path(ctx.invokedFrom) / path;
    // A download never takes more of a page than this; a bigger file is no
    // topic page and would take several times its size in memory.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > tools::kMaxReplyBytes)
      throw CommandError(file + " has " + std::to_string(size) + " bytes; a topic page may have at most 64 MiB (" +
                         std::to_string(tools::kMaxReplyBytes) + " bytes), as a download takes");
    paths.push_back(std::move(path));
  }

  ImportRun run;
  openWorkingForum(ctx, *forum);

  xbase::Table* table = xbase::workAreas().byAlias("FORUM");
  requireTopicFits(*table, topic);
  table->setOrder("DUPECHECK");
  // The files are pages of one topic: one walk over them all.
  fetch::TopicWalk walk;
  for (const auto& path : paths) ctx.out << fetch::STRIPHTMLCODE(path.string(), topic, renew, &walk) << "\n";
  table = xbase::workAreas().byAlias("FORUM");
  if (table != nullptr) table->setOrder("MSGDATE");
  return 0;
}

POSTKEEP_CLI_COMMAND("import-page",
                     "import-page --forum NAME --topic N [--renew] FILE...    store the posts of saved topic pages",
                     runImportPage);

}  // namespace
}  // namespace postkeep::app
