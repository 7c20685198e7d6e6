// Settings the program keeps outside Config.ini: hosts of outside services,
// forum dialect fragments and download tuning. Read from the optional UTF-8
// file "postkeep.ini" (section [Settings], lines "Key=Value", keys in any
// case, blanks around key and value dropped, ";" or "#" starts a comment
// line) in the program folder; each key can be overridden by the environment
// variable POSTKEEP_<KEY> (upper case), which counts even when empty
// (POSTKEEP_CHECKHOST= skips the connectivity check). A number setting whose
// text is no whole number in its range (Jobs 1 to 64, the others from 1)
// keeps its value, with a warning on standard error.
#pragma once

#include <string>

namespace postkeep::core {

struct AppConfig {
  std::string CheckHost;        // connectivity check host; empty skips the check
  std::string TranslateBase;    // translation service base URL
  std::string IpInfoHost;
  std::string PublicIpHost;
  std::string MailTo;
  std::string DialectA;         // URL fragment of DIALECT_A (lower case)
  std::string DialectB;
  std::string DialectC;
  std::string DialectCSuffix;   // title suffix removed in DIALECT_C
  std::string ForumUrl1;        // topic page URL of default forum 1
  std::string ForumUrl2;
  std::string ForumUrl3;
  std::string ForumUrl4;
  int Jobs = 4;                 // requests kept in flight by the range download
  int ConnectTimeout = 15;      // seconds
  int RequestTimeout = 120;     // seconds for a whole request
  int MaxTopicPages = 10000;    // pages of one topic fetched at most
  int AnyBoard = 0;             // 1: topic pages read by phpBB's structure, not the markers
};

// The built-in values (see README, "postkeep.ini").
AppConfig defaultAppConfig();
// The program's configuration (defaults until loadAppConfig ran).
AppConfig& appConfig();
// Reads postkeep.ini from the folder (missing file: defaults) and the environment.
void loadAppConfig(const std::string& program_folder);

}  // namespace postkeep::core
