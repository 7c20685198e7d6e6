// Windows profile (INI) files as the Windows profile API reads and writes
// them, so that Config.ini stays interchangeable with the Windows program.
//
// Bytes on disk: an optional byte-order mark FF FE selects UTF-16 little
// endian; without it the file is in the ANSI code page 1252. Lines end in
// CR LF (a lone LF or CR is accepted when reading). A section is a line
// "[NAME]"; a key line is "key=value". Names compare case-insensitively,
// blanks around names and values are dropped, and a value enclosed in a
// matching pair of single or double quotes loses them when read.
//
// Writing (WritePrivateProfileString): an existing key's line is replaced by
// "key=value"; a new key goes after the last non-blank line of its section; a
// new section is appended at the end of the file as "[NAME]\r\nkey=value\r\n",
// directly after the last line (no blank line in between), the way the
// Windows profile API appends. Every line, the last included, ends in CR LF.
// The file keeps its encoding.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep::core {

class ProfileFile {
 public:
  enum class Encoding { Utf16Le, Ansi };

  // Reads the file. Returns 0, or the operating-system error number when it
  // cannot be read (EILSEQ for a file that is no text: NUL bytes without a
  // UTF-16 byte-order mark).
  int load(const std::filesystem::path& path);
  // Writes the file anew in its encoding; returns 0 or the error number.
  int save(const std::filesystem::path& path) const;

  // The value of a key, "" when the section or the key is missing.
  std::string get(std::string_view section, std::string_view key) const;
  void set(std::string_view section, std::string_view key, std::string_view value);

  // The file's bytes (byte-order mark included for UTF-16).
  std::string bytes() const;

  Encoding encoding = Encoding::Utf16Le;
  std::vector<std::string> lines;  // UTF-8, without line ends
};

// GetPrivateProfileString on a file: "" when the file, section or key is
// missing or the file cannot be read.
std::string getProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key);
// WritePrivateProfileString on a file (an ANSI file is created when missing).
// Returns 0 or the operating-system error number.
int writeProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace postkeep::core
