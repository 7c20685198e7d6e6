// Program-wide settings, readable and writable from every part of the program.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postkeep::core {

// Colour triple {red, green, blue}, each 0..255; all -1 is the unset triple.
struct Rgb {
  int r = -1, g = -1, b = -1;
  bool unset() const { return r < 0 && g < 0 && b < 0; }
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

using SignPair = std::pair<std::string, std::string>;  // sign, replacement

struct Settings {
  bool LDEBUG = false;
  std::string CWORKPATH;  // program folder, always ending with a path separator
  std::string CWORKURL;   // topic page URL of the current forum
  std::string CWORKSIGN = "?&t=";
  Rgb BGFONT{0, 0, 0};
  Rgb FGFONT{153, 217, 234};
  std::vector<std::string> AWORKPHPBB;
  std::vector<SignPair> AHTMLSIGN;
  int NTRANSPARENT = 85;
  bool LNOTUSER = false;
  std::string CTRANSLATECP = "DE";
  std::string CWORKKEYWORD;
  std::string CWORKAUTHOR;
  std::string CWORKPHPBB;

  // Runtime settings.
  std::string dateFormat = "dd.mm.yyyy";  // two fetch operations switch it to "yyyy.mm.dd"
  int epoch = 50;                          // two-digit years fall into the 100 years from (this year - epoch)
  int toolbarDivisor = 0;                  // 14 with /T
  int toolbarOffset = 0;                   // 26 with /T
};

// The one instance. Single GUI thread: no locking.
Settings& settings();
// Sets every setting back to its start value; `program_folder` becomes
// CWORKPATH (a separator is added when missing); CWORKURL becomes the first
// default forum's topic page URL (appConfig().ForumUrl1).
void resetSettings(const std::string& program_folder);

// Row colour rules of the post grid.
Rgb BGCOLOR(std::string_view topic);
Rgb BFCOLOR(std::string_view topic);

}  // namespace postkeep::core
