/*
 * Tests the text helpers the page parser builds on. They are: marker search, slicing between tags,
 * entity and markup conversion in code bodies, cutting a post body at the page elements that
 * follow it, line layout, number reading and formatting, trimming, and replacing. Each expectation
 * pins one case, including empty and out-of-range input.
 */
#include "fetch/text_functions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(MarkerPos, ListsOneBasedPositionsAndSkipsAnOccurrenceRightBehindTheLast) {
  // Positions are 1-based: in "xxabyyab" the marker starts at 3 and at 7.
  EXPECT_THAT(MARKERPOS("ab", "xxabyyab"), ElementsAre(3u, 7u));
  // "abab": the second "ab" starts right behind the first and is not listed.
  EXPECT_THAT(MARKERPOS("ab", "ababab"), ElementsAre(1u, 5u));
  // One character between two occurrences is enough for both to be listed.
  EXPECT_THAT(MARKERPOS("ab", "ab-ab"), ElementsAre(1u, 4u));
  EXPECT_THAT(MARKERPOS("zz", "ababab"), IsEmpty());
  // An empty marker finds nothing rather than matching at every position.
  EXPECT_THAT(MARKERPOS("", "ababab"), IsEmpty());
  // In "aaaa" the marker is found at 1, skipped at 2 as it sits right behind, listed at 3 and
  // skipped at 4.
  EXPECT_THAT(MARKERPOS("a", "aaaa"), ElementsAre(1u, 3u));
}

TEST(TextBetween, TakesTheNthOpeningAndTheNextClosing) {
  std::string before, after;
  EXPECT_EQ(TEXTBETWEEN("<b>one</b><b>two</b>", "<b>", "</b>"), "one");
  // Occurrence 2 takes the second "<b>". The before argument gets everything ahead of that opening
  // tag, and the after argument gets everything behind its closing tag.
  EXPECT_EQ(TEXTBETWEEN("<b>one</b><b>two</b>!", "<b>", "</b>", 2, &before, &after), "two");
  EXPECT_EQ(before, "<b>one</b>");
  EXPECT_EQ(after, "!");
  // An occurrence number past the last one gives empty and also clears before.
  EXPECT_EQ(TEXTBETWEEN("<b>one</b>", "<b>", "</b>", 3, &before, &after), "");
  EXPECT_EQ(before, "");
  // An opening tag with no closing tag, or a closing tag with no opening tag, gives empty.
  EXPECT_EQ(TEXTBETWEEN("<b>one", "<b>", "</b>"), "");
  EXPECT_EQ(TEXTBETWEEN("one</b>", "<b>", "</b>"), "");
}

// One conversion case; its name becomes the test's name through the lambda at the end of the
// instantiation.
struct StripCase {
  const char* name;
  std::string in;
  std::string out;
};

class StripCodeTag : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripCodeTag, Converts) {
  std::string text = GetParam().in;
  STRIPCODETAG(text);
  EXPECT_EQ(text, GetParam().out);
}

// Entities are decoded once only, so "&amp;lt;" becomes "&lt;" and not "<". Escaped tags come back
// as text even though real markup is removed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripCodeTag,
    ::testing::Values(
        StripCase{"LineBreak", "a<br />b", "a\r\nb"},
        StripCase{"Braces", "&#123;x&#125;", "{x}"},
        StripCase{"Brackets", "&#40;&#41;&#91;&#93;", "()[]"},
        // Escaped angle brackets stay angle brackets: code keeps "a->b".
        StripCase{"ArrowInCode", "if (a-&gt;b &lt; 3)", "if (a->b < 3)"},
        StripCase{"EscapedTagSurvivesMarkupRemoval", "&lt;span&gt;x&lt;/span&gt;", "<span>x</span>"},
        StripCase{"EscapedAmpersandEntity", "&amp;lt; &amp;amp;", "&lt; &amp;"},
        StripCase{"Ampersand", "a &amp;&amp; b", "a && b"},
        StripCase{"NbspEntity", "a&nbsp;b", "a b"},
        StripCase{"Quote", "&quot;q&quot;", "\"q\""},
        StripCase{"ColourMarkup", "<span style=\"color:#0000FF;\">blue</span></div>", " blue"},
        StripCase{"ByteC3BF", "a\xC3\xBF" "b", "a b"},
        // Only the no-break space pair becomes a blank; other UTF-8 stays.
        StripCase{"NoBreakSpace", "a\xC2\xA0" "b", "a b"},
        StripCase{"AGrave", "voil\xC3\xA0", "voil\xC3\xA0"},
        StripCase{"CyrillicEr", "\xD0\xA0\xD0\xB5", "\xD0\xA0\xD0\xB5"},
        StripCase{"LoneBytes", "\xC2x\xA0", "\xC2x\xA0"},
        StripCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// EOFBODY cuts at whichever known trailing element appears first and drops the blanks before the
// cut. A body with none of these elements is left as is, trailing blanks included.
TEST(EofBody, CutsBeforeTheEarliestFollowingElement) {
  std::string body = "text  <div class=\"notice\">edited</div><div class=\"back2top\">top";
  EOFBODY(body);
  EXPECT_EQ(body, "text");
  // The profile block comes before the notice here, so the cut falls at the profile.
  body = "text <dl class=\"postprofile\" id=\"p2\"> <div class=\"notice\">";
  EOFBODY(body);
  EXPECT_EQ(body, "text");
  body = "plain body  ";
  EOFBODY(body);
  EXPECT_EQ(body, "plain body  ");
  body = "a <div id='list_thanks1'>";
  EOFBODY(body);
  EXPECT_EQ(body, "a");
}

// The line ends at the first line break. Without one, it ends at the last blank within the width,
// or hard at the width when no blank fits.
TEST(TextHelpers, FirstLayoutLine) {
  EXPECT_EQ(firstLayoutLine("short\r\nnext", 90), "short");
  EXPECT_EQ(firstLayoutLine("aaa bbb ccc", 6), "aaa");
  EXPECT_EQ(firstLayoutLine("abcdefghij", 4), "abcd");
  // Never inside a two-byte character: "x" then three of "\xC3\xA0".
  EXPECT_EQ(firstLayoutLine("x\xC3\xA0\xC3\xA0\xC3\xA0", 4), "x\xC3\xA0");
}

TEST(TextHelpers, ValReadsTheLeadingNumber) {
  // Leading blanks, tabs and line breaks are skipped, and reading stops at the first character
  // outside the number. Text that starts with no number gives 0.
  EXPECT_EQ(VAL("\r\n\t 12 posts"), 12);
  EXPECT_EQ(VAL("3.5x"), 3.5);
  EXPECT_EQ(VAL("-7"), -7);
  EXPECT_EQ(VAL("posts"), 0);
  EXPECT_EQ(VAL(""), 0);
}

TEST(TextHelpers, StrZeroPadsOrFillsWithAsterisks) {
  EXPECT_EQ(STRZERO(42, 5), "00042");
  EXPECT_EQ(STRZERO(99999, 5), "99999");
  // A number too wide for the field gives asterisks across the whole width: 100000 needs 6 places
  // but has 5, and 123 needs 3 but has 2.
  EXPECT_EQ(STRZERO(100000, 5), "*****");
  EXPECT_EQ(STRZERO(123, 2), "**");
  // The sign counts toward the width: -5 in 5 places is "-0005".
  EXPECT_EQ(STRZERO(-5, 5), "-0005");
}

TEST(TextHelpers, TrimsAndReplaces) {
  // The front loses blanks, carriage returns, line feeds and tabs, but the end loses only blanks,
  // so the trailing tab stays.
  EXPECT_EQ(trimBoth(" \r\n\tx y \t "), "x y \t");
  EXPECT_EQ(rtrimBlanks("a  "), "a");
  std::string s = "aaa";
  // replaceAll scans left to right without overlapping and returns the count: "aaa" holds one
  // "aa", which leaves "ba".
  EXPECT_EQ(replaceAll(s, "aa", "b"), 1u);
  EXPECT_EQ(s, "ba");
  s = "x.y.z";
  replaceAll(s, ".", "--");
  EXPECT_EQ(s, "x--y--z");
  // The start is 1-based: characters 12 to 19 of the timestamp are the time. A start past the end
  // gives empty.
  EXPECT_EQ(columns("2024-11-12T10:43:23", 12, 8), "10:43:23");
  EXPECT_EQ(columns("abc", 4, 2), "");
}

}  // namespace
}  // namespace postkeep::fetch
