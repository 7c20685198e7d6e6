#include "xbase/text.h"

namespace postkeep::xbase {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperAscii(c);
  return out;
}

std::string_view trimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

std::string_view trimBlanks(std::string_view text) {
  text = trimRight(text);
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

size_t utf8CutPoint(std::string_view text, size_t width) {
  if (text.size() <= width) return text.size();
  // Walk back over at most three continuation bytes to the lead byte.
  size_t lead = width;
  int steps = 0;
  while (lead > 0 && steps < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
    --lead;
    ++steps;
  }
  if (lead == width) return width;  // the cut falls on a character boundary
  unsigned char b = static_cast<unsigned char>(text[lead]);
  size_t seq = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (seq == 0 || lead + seq <= width) return width;  // not UTF-8 there: plain byte cut
  for (size_t i = lead + 1; i < lead + seq && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return width;
  return lead;
}

}  // namespace postkeep::xbase
