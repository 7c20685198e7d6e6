/*
 * Finds the character set a page declares and converts the page to UTF-8 when that is needed.
 * declaredCharset looks for a byte-order mark first. If there is none, it searches the first 1024
 * bytes, lower-cased, for an XML declaration's encoding and then for each <meta> charset. toUtf8
 * takes that label and answers false, leaving `out` untouched, for UTF-8 or undeclared pages. It
 * converts Latin-1 and ASCII labels as windows-1252 and hands every other label to iconv. When
 * iconv does not know the set, it keeps the page as it is if it is valid UTF-8, and otherwise
 * reads it as windows-1252.
 */
#include "fetch/page_charset.h"

#include <iconv.h>

#include <cerrno>

#include "core/text_encoding.h"

namespace postkeep::fetch {
namespace {

// Lower-cases ASCII letters only; bytes of 0x80 and above pass unchanged, so the result does not
// depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string lowerCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// A label ends at the first byte outside this set, so in `"utf-8">` the closing quote ends it and
// the label is "utf-8".
bool labelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// The label after "charset=" or "encoding=" at `at` in the lower-cased head.
std::string labelAt(std::string_view head, size_t at) {
  while (at < head.size() && (head[at] == ' ' || head[at] == '"' || head[at] == '\'')) ++at;
  size_t end = at;
  while (end < head.size() && labelChar(head[end])) ++end;
  return std::string(head.substr(at, end - at));
}

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // A multi-byte sequence that nextCodePoint reads as U+FFFD makes the whole text count as not
    // UTF-8.
    if (core::nextCodePoint(text, i) == 0xFFFD) return false;
  }
  return true;
}

bool meansUtf8(const std::string& label) { return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8"; }

bool meansWindows1252(const std::string& label) {
  return label == "iso-8859-1" || label == "iso8859-1" || label == "iso_8859-1" || label == "latin1" || label == "l1" ||
         label == "us-ascii" || label == "ascii" || label == "windows-1252" || label == "cp1252" ||
         label == "x-cp1252" || label == "cp819" || label == "ibm819";
}

// Converts with the system's iconv; false when it does not know the set.
bool convert(std::string_view page, const std::string& label, std::string& out) {
  // iconv_open gives (iconv_t)-1 for a set it does not know; the false answer lets toUtf8 fall
  // back.
  iconv_t cd = iconv_open("UTF-8", label.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  // Reserves one and a half times the input as an estimate; the string still grows beyond that if
  // needed.
  out.reserve(page.size() + page.size() / 2);
  char buffer[16384];
  char* in = const_cast<char*>(page.data());
  size_t inLeft = page.size();
  while (inLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // iconv moves in, inLeft and dst forward, so the bytes it converted before stopping are
    // appended even when it fails.
    const size_t done = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (done != static_cast<size_t>(-1)) continue;
    // E2BIG only means the buffer filled; the loop appends it and goes on.
    if (errno == E2BIG) continue;
    // A byte the set does not know, or a character cut off at the end.
    core::appendUtf8(out, 0xFFFD);
    // Skips exactly one input byte per error and resets the shift state, so a three-byte character
    // cut off at the end becomes three U+FFFD.
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return true;
}

}  // namespace

std::string declaredCharset(std::string_view page) {
  if (page.starts_with("\xEF\xBB\xBF")) return "utf-8";
  if (page.starts_with("\xFF\xFE")) return "utf-16le";
  if (page.starts_with("\xFE\xFF")) return "utf-16be";
  // Matching is case-insensitive because the head is lower-cased; the labels returned are lower
  // case too.
  const std::string head = lowerCopy(page.substr(0, 1024));
  if (head.starts_with("<?xml")) {
    const size_t end = head.find("?>");
    const size_t at = head.find("encoding=");
    // The encoding counts only inside the declaration, before "?>"; the 9 skips "encoding=".
    // Without it the search goes on to the <meta> tags.
    if (at != std::string::npos && at < end) return labelAt(head, at + 9);
  }
  for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
    const size_t close = head.find('>', meta);
    const std::string_view tag =
        std::string_view(head).substr(meta, close == std::string::npos ? std::string::npos : close - meta);
    // "charset=" also matches inside content="text/html; charset=...", and a tag with an empty
    // label lets the next <meta> decide.
    const size_t at = tag.find("charset=");
    if (at == std::string_view::npos) continue;
    std::string label = labelAt(tag, at + 8);
    if (!label.empty()) return label;
  }
  return {};
}

bool toUtf8(std::string_view page, std::string& out, std::string* declared) {
  const std::string label = declaredCharset(page);
  if (declared) *declared = label;
  if (label.empty() || meansUtf8(label)) return false;
  if (meansWindows1252(label)) {
    // A page of plain ASCII reads the same either way.
    bool ascii = true;
    for (char c : page) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii) return false;
    out = core::cp1252ToUtf8(page);
    return true;
  }
  if (convert(page, label, out)) return true;
  // Reached only when iconv does not know the label.
  if (validUtf8(page)) return false;
  out = core::cp1252ToUtf8(page);
  return true;
}

}  // namespace postkeep::fetch
