// Fuzzes the topic page parser with its post store: the input is the page
// file; it is parsed into a scratch post table in normal mode and then in
// renewal mode. The first input byte picks the forum dialect.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_config.h"
#include "core/forums.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/page_parser.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace {

using namespace postkeep;
namespace fs = std::filesystem;

struct Scratch {
  fs::path dir;
  std::string page;
  Scratch() {
    dir = fs::temp_directory_path() / ("postkeep-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    static core::QuietUi quiet;
    core::setUi(&quiet);
    core::settings().LDEBUG = false;
    core::settings().AHTMLSIGN = core::GETHTMLSIGN();
    core::appConfig().DialectA = "dialect-a";
    core::appConfig().DialectB = "dialect-b";
    core::appConfig().DialectC = "dialect-c";
    core::appConfig().DialectCSuffix = " - Board";
    page = (dir / "T0000001.HTML").string();
    if (!core::openPostTable(dir.string() + "/")) std::abort();
    xbase::workAreas().byAlias("FORUM")->setOrder("DUPECHECK");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  static const char* kUrls[] = {"https://board.example/viewtopic.php", "https://dialect-a.example/viewtopic.php",
                                "https://dialect-b.example/viewtopic.php", "https://dialect-c.example/viewtopic.php"};
  if (size == 0) return 0;
  core::settings().CWORKURL = kUrls[data[0] % 4];
  {
    std::ofstream out(scratch.page, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  // A table that keeps growing slows the runs: start again now and then.
  xbase::Table* table = xbase::workAreas().byAlias("FORUM");
  if (table == nullptr) std::abort();
  if (table->recCount() > 2000) {
    xbase::workAreas().closeAll();
    fs::remove(scratch.dir / "FORUM.DBF");
    fs::remove(scratch.dir / "FORUM.FPT");
    fs::remove(scratch.dir / "FORUM.CDX");
    if (!core::openPostTable(scratch.dir.string() + "/")) std::abort();
    xbase::workAreas().byAlias("FORUM")->setOrder("DUPECHECK");
  }
  const int64_t topic = (size > 1 ? data[1] : 0) % 2 == 0 ? 77 : 123456;
  fetch::STRIPHTMLCODE(scratch.page, topic, false);
  fetch::STRIPHTMLCODE(scratch.page, topic, true);
  return 0;
}
