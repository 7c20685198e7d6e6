/*
 * Keeps the one settings instance, rebuilds it from defaults on reset, and colours post grid rows
 * by whether a topic starts with "Re:".
 */
#include "core/settings.h"

#include "core/app_config.h"

namespace postkeep::core {

Settings& settings() {
  static Settings instance;
  return instance;
}

void resetSettings(const std::string& program_folder) {
  Settings fresh;
  fresh.CWORKPATH = program_folder;
  // Only '/' counts as a separator here, so an empty folder becomes "/".
  if (fresh.CWORKPATH.empty() || fresh.CWORKPATH.back() != '/') fresh.CWORKPATH += '/';
  fresh.CWORKURL = appConfig().ForumUrl1;
  settings() = std::move(fresh);
}

namespace {
bool isReply(std::string_view topic) { return topic.substr(0, 3) == "Re:"; }
}  // namespace

// Replies take BGFONT here and FGFONT below; any other topic gets a grey background and white
// text.
Rgb BGCOLOR(std::string_view topic) { return isReply(topic) ? settings().BGFONT : Rgb{128, 128, 128}; }

Rgb BFCOLOR(std::string_view topic) { return isReply(topic) ? settings().FGFONT : Rgb{255, 255, 255}; }

}  // namespace postkeep::core
