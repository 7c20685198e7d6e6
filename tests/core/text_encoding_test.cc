// The one UTF-8 reader of the program: well-formed sequences only.
#include "core/text_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace postkeep::core {
namespace {

TEST(Utf8, OnlyWellFormedSequencesAreRead) {
  const struct {
    std::string text;
    std::vector<char32_t> read;
  } cases[] = {
      {"a\xC3\xA4z", {U'a', 0xE4, U'z'}},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", {0x20AC, 0x1F600}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                   // overlong "/"
      {"\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},       // overlong, three bytes
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},       // an encoded surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"\xC3", {0xFFFD}},                               // cut off by the end
      {"\xE2\x82z", {0xFFFD, 0xFFFD, U'z'}},            // a bad continuation keeps what follows
      {"\x84", {0xFFFD}},                               // a code page byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    std::vector<char32_t> read;
    for (size_t i = 0; i < c.text.size();) read.push_back(nextCodePoint(c.text, i));
    EXPECT_EQ(read, c.read);
    std::string again;
    for (char32_t cp : c.read) appendUtf8(again, cp);
    if (std::find(c.read.begin(), c.read.end(), 0xFFFD) == c.read.end()) {
      EXPECT_EQ(again, c.text);
    }
  }
}

}  // namespace
}  // namespace postkeep::core
