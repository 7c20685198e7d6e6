// Byte-text helpers: the case-blind keyword search used for memo scans.
#include <gtest/gtest.h>

#include "xbase/text.h"

namespace postkeep::xbase {
namespace {

TEST(ContainsNoCase, FindsTheWordAnywhereInAnyCase) {
  struct Case {
    std::string text;
    std::string word;
    bool found;
  };
  std::string filler(100, 'x');
  // The empty word counts as found in any text, even empty text; the 100-byte filler places the
  // later matches far from the start of the text.
  const Case cases[] = {
      {"", "", true},
      {"abc", "", true},
      {"", "a", false},
      {"Harbour", "harbour", true},
      {"HARBOUR", "hArBoUr", true},
      {"harbou", "harbour", false},
      {filler + "Keyword", "keyword", true},              // at the very end (scalar tail)
      {"KEYWORD" + filler, "keyword", true},              // at the start
      {filler.substr(0, 37) + "kEyWoRd" + filler, "keyword", true},
      {filler + "keywor" + filler + "d", "keyword", false},
      {filler + "k@y", "K`Y", false},                     // '@' is not '`' in any case
      {filler + "K`Y", "k`y", true},
      {filler + "\xC3\x84rger", "\xC3\xA4rger", false},   // no folding outside ASCII
      {filler + "\xC3\x84RGER", "\xC3\x84rger", true},
      {filler + "a\x01" "b", "A\x01" "B", true},
      {std::string(31, 'q') + "q", "qq", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(containsNoCase(c.text, c.word), c.found) << "'" << c.word << "' in '" << c.text << "'";
}

// Every length from 1 to 69 and every start position place "AbC" among dots, so a match at any
// offset, including the very end, must be found; changing its last letter to D must then lose it.
TEST(ContainsNoCase, AgreesWithAPlainSearchAtEveryOffset) {
  for (size_t len = 1; len < 70; ++len) {
    for (size_t at = 0; at + 3 <= len; ++at) {
      std::string text(len, '.');
      text.replace(at, 3, "AbC");
      EXPECT_TRUE(containsNoCase(text, "abc")) << len << " " << at;
      text[at + 2] = 'D';
      EXPECT_FALSE(containsNoCase(text, "abc")) << len << " " << at;
    }
  }
}

// utf8CutPoint returns the longest prefix within the byte limit that ends on a character boundary:
// a limit of 3 would split the two-byte C3 A9, giving 2; a limit of 5 over two three-byte
// characters keeps 3; a limit past the end gives the full length.
TEST(Utf8CutPoint, KeepsWholeCharacters) {
  EXPECT_EQ(utf8CutPoint("ab\xC3\xA9", 3), 2u);
  EXPECT_EQ(utf8CutPoint("ab\xC3\xA9", 4), 4u);
  EXPECT_EQ(utf8CutPoint("\xE2\x82\xAC\xE2\x82\xAC", 5), 3u);
  EXPECT_EQ(utf8CutPoint("abc", 10), 3u);
}

}  // namespace
}  // namespace postkeep::xbase
