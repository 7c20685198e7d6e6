// Small byte-text helpers shared by the table engine: ASCII case folding,
// trimming and cutting UTF-8 text at a byte width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postkeep::xbase {

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsNoCase(std::string_view a, std::string_view b);
std::string upperAscii(std::string_view text);
std::string_view trimRight(std::string_view text);  // trailing blanks removed
std::string_view trimBlanks(std::string_view text);  // leading and trailing blanks removed

// The number of bytes of `text` that fit in `width` without splitting a UTF-8
// character: when the cut would fall inside a multi-byte sequence it moves
// back to the start of that sequence. Bytes that do not form UTF-8 are cut
// where they are.
size_t utf8CutPoint(std::string_view text, size_t width);

}  // namespace postkeep::xbase

namespace postkeep::xbase {

// Whether `text` contains `word`, ASCII letters compared without regard to
// case (other bytes exactly). Made for scans of many memo texts.
bool containsNoCase(std::string_view text, std::string_view word);

}  // namespace postkeep::xbase
