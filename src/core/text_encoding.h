// Conversions between the program's UTF-8 text and the two encodings of
// Windows text files: UTF-16 little endian and the ANSI code page 1252.
#pragma once

#include <string>
#include <string_view>

namespace postkeep::core {

// UTF-16 LE bytes (no byte-order mark) to UTF-8. An odd last byte is
// dropped; unpaired surrogates become U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);
// UTF-8 to UTF-16 LE bytes (no byte-order mark); invalid bytes become U+FFFD.
std::string utf8ToUtf16le(std::string_view text);
// Appends one code point in UTF-8.
void appendUtf8(std::string& out, char32_t cp);
// Length of the well-formed UTF-8 sequence at text[i] (1 to 4), 0 when none
// starts there: no overlong forms, no encoded surrogates, nothing past
// U+10FFFF, nothing cut off by the end of the text.
size_t utf8SequenceLength(std::string_view text, size_t i);
// Decodes the UTF-8 character at text[i] and moves i past it; a byte that
// starts no well-formed sequence gives U+FFFD and moves on by one.
char32_t nextCodePoint(std::string_view text, size_t& i);
// Code page 1252 to UTF-8 (the five unassigned bytes map to U+0081 etc., as
// Windows does).
std::string cp1252ToUtf8(std::string_view bytes);
// UTF-8 to code page 1252; characters it lacks become '?'.
std::string utf8ToCp1252(std::string_view text);

}  // namespace postkeep::core
