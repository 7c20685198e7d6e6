/*
 * Reads and writes INI-style settings files through an in-memory list of UTF-8 lines. load takes
 * UTF-16LE when the bytes start with its byte-order mark, else cp1252, and splits the text into
 * lines; get and set work on those lines; bytes and save convert back to the encoding load found.
 * The free functions do one load and get, or a load, set and save.
 */
#include "core/profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <utility>

#include "core/text_encoding.h"

namespace postkeep::core {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool sameName(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// True for a "[NAME]" line, with the name.
bool sectionName(std::string_view line, std::string_view& name) {
  line = trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  // The name runs to the first ']' and anything after it is ignored: "[Main] x" gives "Main", "[]"
  // an empty name.
  name = line.substr(1, close - 1);
  return true;
}

// Lines of one section: [first, end) after its header; false when missing.
bool findSection(const std::vector<std::string>& lines, std::string_view section, size_t& first, size_t& end) {
  // Only the first header whose name matches, trimmed and ignoring case, counts; the section runs
  // to the next header or the end.
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (!sectionName(lines[i], name) || !sameName(name, section)) continue;
    first = i + 1;
    end = first;
    std::string_view ignored;
    while (end < lines.size() && !sectionName(lines[end], ignored)) ++end;
    return true;
  }
  return false;
}

bool keyLine(std::string_view line, std::string_view key, std::string_view* value) {
  size_t eq = line.find('=');
  // The key must be the whole text before the first '=', trimmed: "Host = a" matches key "host"
  // with value " a".
  if (eq == std::string_view::npos || !sameName(line.substr(0, eq), key)) return false;
  if (value) *value = line.substr(eq + 1);
  return true;
}

int readWholeFile(const std::filesystem::path& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is retried; the result is 0 or the errno of the failing open or read.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

}  // namespace

int ProfileFile::load(const std::filesystem::path& path) {
  lines.clear();
  std::string raw;
  if (int err = readWholeFile(path, raw)) return err;
  std::string text;
  if (raw.size() >= 2 && raw[0] == '\xFF' && raw[1] == '\xFE') {
    encoding = Encoding::Utf16Le;
    text = utf16leToUtf8(std::string_view(raw).substr(2));
  } else {
    // A NUL byte without the mark is refused with EILSEQ, leaving lines empty.
    if (raw.find('\0') != std::string::npos) return EILSEQ;
    encoding = Encoding::Ansi;
    text = cp1252ToUtf8(raw);
  }
  size_t start = 0;
  while (start < text.size()) {
    // \r, \n and \r\n each end a line: "a\r\nb\rc\n" gives "a", "b", "c", and a final line break
    // adds no empty line.
    size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string::npos) stop = text.size();
    lines.push_back(text.substr(start, stop - start));
    if (stop < text.size() && text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ++stop;
    start = stop + 1;
  }
  return 0;
}

std::string ProfileFile::bytes() const {
  std::string text;
  // Every line, the last included, gets CRLF, so a file loaded and saved unchanged may gain a
  // final line break.
  for (const std::string& line : lines) text += line + "\r\n";
  if (encoding == Encoding::Ansi) return utf8ToCp1252(text);
  return "\xFF\xFE" + utf8ToUtf16le(text);
}

int ProfileFile::save(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return errno ? errno : EIO;
  std::string data = bytes();
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) return errno ? errno : EIO;
  return 0;
}

std::string ProfileFile::get(std::string_view section, std::string_view key) const {
  size_t first = 0, end = 0;
  if (!findSection(lines, section, first, end)) return {};
  for (size_t i = first; i < end; ++i) {
    std::string_view value;
    if (!keyLine(lines[i], key, &value)) continue;
    value = trim(value);
    // Matching quotes around the trimmed value are dropped: 'x y' gives x y; a value quoted on one
    // side only keeps its mark.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

void ProfileFile::set(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(trim(key)) + "=" + std::string(value);
  size_t first = 0, end = 0;
  // A missing section is appended at the end, with the key as its only line.
  if (!findSection(lines, section, first, end)) {
    std::string header(1, '[');
    header.append(trim(section)).push_back(']');
    lines.push_back(std::move(header));
    lines.push_back(line);
    return;
  }
  size_t last = first;  // behind the last non-blank line of the section
  for (size_t i = first; i < end; ++i) {
    if (keyLine(lines[i], key, nullptr)) {
      lines[i] = line;
      return;
    }
    // Blank lines do not move the insertion point, so a new key goes before blank lines separating
    // this section from the next.
    if (!trim(lines[i]).empty()) last = i + 1;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last), line);
}

std::string getProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key) {
  ProfileFile file;
  // Any load failure, a missing file included, reads as an empty string, as does a missing key.
  if (file.load(path) != 0) return {};
  return file.get(section, key);
}

int writeProfileString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                       std::string_view value) {
  ProfileFile file;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    if (int err = file.load(path)) return err;
  } else {
    // A new file is written as cp1252; an existing one keeps its encoding, and one that cannot be
    // read is left untouched with its error returned.
    file.encoding = ProfileFile::Encoding::Ansi;
  }
  file.set(section, key, value);
  return file.save(path);
}

}  // namespace postkeep::core
