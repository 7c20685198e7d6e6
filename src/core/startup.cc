/*
 * Runs the start-up in order: settings reset, connectivity check, arguments, Config.ini, then the
 * configuration tables. Each table is opened in its own work area, read and closed, and work area
 * 1 is selected again afterwards so the post table opens there. The first forum list row sets the
 * working folder, URL and thread sign before openPostTable uses CWORKPATH. finishRun writes the
 * end time and closes the debug log.
 */
#include "core/startup.h"

#include <cctype>
#include <filesystem>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/forums.h"
#include "core/net.h"
#include "core/ping.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace fs = std::filesystem;

namespace postkeep::core {
namespace {

void readArguments(const std::vector<std::string>& args) {
  Settings& s = settings();
  for (const std::string& arg : args) {
    // Only the first two characters count, so "/Debug" also sets LDEBUG; a one-character argument
    // is compared as it is.
    std::string head = arg.substr(0, 2);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == "/D") s.LDEBUG = true;
    if (head == "/T") {
      s.toolbarDivisor = 14;
      s.toolbarOffset = 26;
    }
  }
}

void loadColours(const std::string& folder) {
  const std::string dbf = folder + kColorDbf;
  std::error_code ec;
  if (!fs::exists(dbf, ec)) CREATECOLOR(dbf);
  auto& areas = xbase::workAreas();
  areas.select(kAreaColor);
  // On failure the start colours stay, and area 1 is selected again just as on success.
  if (!NET_USE(dbf, true)) {
    showErrorOpenDbf(kColorDbf);
    areas.select(kAreaForum);
    return;
  }
  xbase::Table* t = areas.current();
  t->goTop();
  settings().BGFONT = NUMCOLOR2RGB(static_cast<int64_t>(t->getNumber("BACKGROUND")));
  settings().FGFONT = NUMCOLOR2RGB(static_cast<int64_t>(t->getNumber("FOREGRAUND")));
  areas.closeArea(kAreaColor);
  areas.select(kAreaForum);
}

void takeFirstForum(const std::string& folder) {
  auto& areas = xbase::workAreas();
  areas.select(kAreaForumDir);
  if (!NET_USE(folder + kForumDirDbf, true)) {
    showErrorOpenDbf(kForumDirDbf);
    areas.select(kAreaForum);
    return;
  }
  xbase::Table* t = areas.current();
  t->goTop();
  if (!t->eof()) {
    Settings& s = settings();
    // A relative LOCALPATH resolves inside the program folder; an empty one leaves CWORKPATH
    // empty, with no separator added.
    s.CWORKPATH = localPathFolder(t->getString("LOCALPATH"), folder);
    if (!s.CWORKPATH.empty()) s.CWORKPATH = withSeparator(s.CWORKPATH);
    s.CWORKURL = t->getString("FORUMURL");
    s.CWORKSIGN = t->getString("THREADSIGN");
  }
  areas.closeArea(kAreaForumDir);
  areas.select(kAreaForum);
}

}  // namespace

long leadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long n = 0;
  // The n < 100000000 test stops reading digits before long can overflow: "  -12x" gives -12, and
  // "1234567890" stops after nine digits with 123456789.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 100000000; ++i)
    n = n * 10 + (text[i] - '0');
  return negative ? -n : n;
}

StartResult startUp(const std::vector<std::string>& args, const std::string& program_folder) {
  StartResult result;
  const std::string folder = withSeparator(program_folder);

  // 1. Settings and runtime settings.
  loadAppConfig(folder);
  resetSettings(folder);
  xbase::setHideDeleted(true);

  // 2. Connectivity.
  if (!ISINTERNET()) return result;
  // From here on the caller proceeds even when later steps show error messages.
  result.proceed = true;

  // 3., 4. Command line and debug log.
  readArguments(args);
  if (settings().LDEBUG && openDebugLog(fs::current_path().string()))
    ONDUMMY({"Start : " + timeOfDay()});

  // 5. Config.ini.
  result.ini = IniValues{};
  result.ini.TranslateCP = settings().CTRANSLATECP;
  LOADCONFIG(result.ini);
  // A Transparency text without a leading number gives 0.
  settings().NTRANSPARENT = static_cast<int>(leadingNumber(result.ini.Transparency));
  settings().CTRANSLATECP = result.ini.TranslateCP;

  // 6. to 9. Configuration tables.
  loadColours(folder);
  std::error_code ec;
  if (!fs::exists(folder + kNotUserDbf, ec)) CREATENOTUSER(folder + kNotUserDbf);
  if (!fs::exists(folder + kHtmlSignDbf, ec)) CREATESTRIPHTML(folder + kHtmlSignDbf);
  // A missing list is not recreated while old files of a broken-off upgrade remain, so
  // CHECKFORUMDIR finds those files rather than a fresh list.
  if (!fs::exists(folder + kForumDirDbf, ec) && !forumListUpgradePending(folder)) CREATEFORUMDBF(folder + kForumDirDbf);
  CHECKFORUMDIR(folder, kForumDirDbf);

  // 10. The first forum.
  takeFirstForum(folder);

  // 11. Its post table.
  result.postTableOpen = openPostTable(settings().CWORKPATH);
  return result;
}

void finishRun() {
  if (settings().LDEBUG) ONDUMMY({"Ende  : " + timeOfDay()});
  closeDebugLog();
}

}  // namespace postkeep::core
