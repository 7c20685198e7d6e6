/*
 * Sorts a link text by its prefix, checked in a fixed order, and builds the address to open; any
 * text that fails every check gets a refused target with an empty address.
 */
#include "core/links.h"

#include <cctype>

namespace postkeep::core {
namespace {

bool beginsIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // Only the text is folded to lower case, so each prefix passed in must already be lower case.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool hasBlankOrControl(std::string_view text) {
  // Bytes up to space (tab, line breaks, NUL) and DEL count; bytes above 0x7F, as in UTF-8 text,
  // pass.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return true;
  return false;
}

}  // namespace

LinkTarget linkTarget(std::string_view text) {
  if (text.empty() || hasBlankOrControl(text)) return {};
  for (std::string_view prefix : {"http://", "https://", "ftp://"})
    if (beginsIgnoringCase(text, prefix)) return {LinkKind::Web, std::string(text)};
  if (beginsIgnoringCase(text, "www.")) return {LinkKind::Web, "http://" + std::string(text)};
  if (beginsIgnoringCase(text, "mailto:")) return {LinkKind::Mail, std::string(text)};
  if (text.find('@') != std::string_view::npos && text.find('/') == std::string_view::npos)
    return {LinkKind::Mail, "mailto:" + std::string(text)};
  return {};
}

}  // namespace postkeep::core
