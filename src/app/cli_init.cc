// postkeep-cli init: the program's start-up without a window.
#include <ostream>

#include "app/cli.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core/startup.h"
#include "xbase/work_areas.h"

namespace postkeep::app {
namespace {

int runInit(Context& ctx) {
  // The start-up reads the program's own switches; /D before the command
  // reaches it as well as any given after it (/T, /Debug...).
  std::vector<std::string> switches = ctx.args.positional();
  if (ctx.debug) switches.insert(switches.begin(), "/D");
  int code = 0;
  try {
    core::StartResult started = core::startUp(switches, ctx.home);
    if (!started.proceed) {
      code = 1;
    } else {
      ctx.out << "forum\t" << core::settings().CWORKPATH << core::kForumDbf << "\t"
              << (started.postTableOpen ? "open" : "not open") << "\n";
      // A start that leaves the forum without its post table did not do its job.
      if (!started.postTableOpen) code = 1;
    }
  } catch (const core::EndProgram& end) {
    code = end.exitCode;
  }
  xbase::workAreas().closeAll();
  core::finishRun();
  return code;
}

POSTKEEP_CLI_COMMAND("init", "init [/D] [/T]    start-up: check the network, create Config.ini and the tables", runInit);

}  // namespace
}  // namespace postkeep::app
