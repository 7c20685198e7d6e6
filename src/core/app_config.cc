/*
 * Builds the program configuration in three layers: built-in defaults, then the [Settings] section
 * of postkeep.ini in the program folder, then POSTKEEP_ environment variables, each later layer
 * overriding the earlier one. A table of entries maps each key to a text or number member of
 * AppConfig through member pointers, so the file reader and the environment reader share one
 * assign step that range-checks numbers. loadAppConfig builds the result apart and replaces the
 * global in one assignment, so every reload starts again from the defaults.
 */
#include "core/app_config.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>

namespace postkeep::core {
namespace {

// Exactly one of text and number is set per entry; least and most bound only number entries and
// default to 0..1000000.
struct Entry {
  const char* key;
  std::string AppConfig::*text = nullptr;
  int AppConfig::*number = nullptr;
  int least = 0;  // the range a number setting accepts
  int most = 1000000;
};

const Entry kEntries[] = {
    {"CheckHost", &AppConfig::CheckHost},
    {"TranslateBase", &AppConfig::TranslateBase},
    {"IpInfoHost", &AppConfig::IpInfoHost},
    {"PublicIpHost", &AppConfig::PublicIpHost},
    {"MailTo", &AppConfig::MailTo},
    {"DialectA", &AppConfig::DialectA},
    {"DialectB", &AppConfig::DialectB},
    {"DialectC", &AppConfig::DialectC},
    {"DialectCSuffix", &AppConfig::DialectCSuffix},
    {"ForumUrl1", &AppConfig::ForumUrl1},
    {"ForumUrl2", &AppConfig::ForumUrl2},
    {"ForumUrl3", &AppConfig::ForumUrl3},
    {"ForumUrl4", &AppConfig::ForumUrl4},
    // 0 would mean no limit to libcurl: a stalled server would hold a
    // download for ever.
    {"Jobs", nullptr, &AppConfig::Jobs, 1, 64},
    {"ConnectTimeout", nullptr, &AppConfig::ConnectTimeout, 1},
    {"RequestTimeout", nullptr, &AppConfig::RequestTimeout, 1},
    {"MaxTopicPages", nullptr, &AppConfig::MaxTopicPages, 1},
    {"AnyBoard", nullptr, &AppConfig::AnyBoard, 0, 1},
};

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Compares byte by byte ignoring ASCII case, so settings, SETTINGS and Settings all match.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A number setting keeps its value when the text is no whole number in its
// range, with a warning on standard error naming `source`.
void assign(AppConfig& config, const Entry& entry, const std::string& value, const std::string& source) {
  if (entry.text) {
    config.*entry.text = value;
    return;
  }
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(value.c_str(), &end, 10);
  // strtol must consume the whole text without overflow and land in range: Jobs=0 or Jobs=8x is
  // refused, keeping the value from the defaults or an earlier line.
  if (!value.empty() && end && *end == '\0' && errno == 0 && n >= entry.least && n <= entry.most) {
    config.*entry.number = static_cast<int>(n);
    return;
  }
  std::cerr << "postkeep: " << source << ": " << entry.key << "=" << value << " is not a whole number from "
            << entry.least << " to " << entry.most << "; " << config.*entry.number << " is kept\n";
}

void readFile(AppConfig& config, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file leaves the values as they are, without any message.
  if (!in) return;
  std::string line, section;
  while (std::getline(in, line)) {
    // A UTF-8 byte order mark is stripped from any line that starts with one, not just the first
    // line.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      section = trim(std::string_view(t).substr(1, t.size() - 2));
      continue;
    }
    // Keys outside [Settings], including any before the first section header, are ignored.
    if (!sameKey(section, "Settings")) continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(std::string_view(t).substr(0, eq));
    std::string value = trim(std::string_view(t).substr(eq + 1));
    // A key repeated in the file ends with its last value, since each matching line assigns again.
    for (const Entry& e : kEntries)
      if (sameKey(key, e.key)) assign(config, e, value, path);
  }
}

void readEnvironment(AppConfig& config) {
  for (const Entry& e : kEntries) {
    std::string name = "POSTKEEP_";
    // The variable name is the key upper-cased after POSTKEEP_, e.g. Jobs is read from
    // POSTKEEP_JOBS.
    for (const char* p = e.key; *p; ++p) name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    if (const char* value = std::getenv(name.c_str())) assign(config, e, value, name);
  }
}

}  // namespace

AppConfig defaultAppConfig() {
  AppConfig c;
  c.CheckHost = "www.google.com";
  c.TranslateBase = "https://translate.googleapis.com/";
  c.IpInfoHost = "ipinfo.io";
  c.PublicIpHost = "api.ipify.org";
  c.MailTo = "postkeep@example.org";
  c.DialectA = "fivetechsupport";
  c.DialectB = "xbaseforum";
  c.DialectC = "hmgforum";
  c.DialectCSuffix = " - HMG Forum";
  c.ForumUrl1 = "https://www.hmgforum.com/viewtopic.php";
  c.ForumUrl2 = "https://forums.fivetechsupport.com/viewtopic.php";
  c.ForumUrl3 = "https://www.xbaseforum.de/viewtopic.php";
  c.ForumUrl4 = "http://bb.donnay-software.com/donnay/phpbb3/viewtopic.php";
  return c;
}

AppConfig& appConfig() {
  static AppConfig config = defaultAppConfig();
  return config;
}

void loadAppConfig(const std::string& program_folder) {
  AppConfig config = defaultAppConfig();
  std::string folder = program_folder;
  // A slash is appended unless already there; an empty folder leaves the path relative to the
  // working directory.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  readFile(config, folder + "postkeep.ini");
  readEnvironment(config);
  appConfig() = std::move(config);
}

}  // namespace postkeep::core
