/*
 * Tests SignList, which applies a list of sign and replacement pairs to a body. It is checked
 * against sequential(), a plain reference that runs each pair as a replace-all in list order.
 * Fixed cases pin down the order rule and the trimming of trailing blanks. Differential tests
 * compare the two on random lists, on bodies built from pieces of the signs, and on content pieces
 * of the fixture pages. The last test checks that applySignList follows changes to the list.
 */
#include "fetch/sign_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/schemas.h"
#include "fetch/text_functions.h"
#include "parser_support.h"

namespace postkeep::fetch {
namespace {

using core::SignPair;
using Pairs = std::vector<SignPair>;

// The plain definition: every pair in list order, a replace-all over the
// whole body each, sign and replacement without trailing blanks.
std::string sequential(std::string body, const Pairs& pairs) {
  // Each pair works on the output of the pairs before it; a sign that is empty after trimming is
  // skipped.
  for (const auto& [sign, replacement] : pairs) {
    std::string_view s = rtrimBlanks(sign);
    if (s.empty()) continue;
    std::string out;
    size_t done = 0;
    // The search resumes after each replaced match, so matches of one pair never overlap and the
    // pair never sees its own replacement.
    for (size_t at = body.find(s); at != std::string::npos; at = body.find(s, done)) {
      out.append(body, done, at - done);
      out.append(rtrimBlanks(replacement));
      done = at + s.size();
    }
    // Text after the last match is kept.
    out.append(body, done, std::string::npos);
    body = std::move(out);
  }
  return body;
}

// Applies a freshly built SignList to the copy and returns it.
std::string applied(std::string body, const Pairs& pairs) {
  SignList(pairs).apply(body);
  return body;
}

TEST(SignList, AppliesPairsInListOrderEachToTheResultOfTheOneBefore) {
  const Pairs pairs = {{"<br />", "\r\n"}, {" />", ""}, {"ab", "c"}, {"cc", "X"}};
  // The br pair runs first, so the later " />" pair only removes what is left of the img tag.
  EXPECT_EQ(applied("a<br />b<img />", pairs), "a\r\nb<img");
  // Pair 3 forms "cc" out of "c" + "ab"; pair 4 sees it.
  EXPECT_EQ(applied("cab", pairs), "X");
  // Reversed order: "cc" is looked for before it exists.
  EXPECT_EQ(applied("cab", {{"cc", "X"}, {"ab", "c"}}), "cc");
}

TEST(SignList, TrailingBlanksOfSignAndReplacementDoNotCount) {
  EXPECT_EQ(applied("x alt=\":)\" y", {{"alt=\":)\" ", ":)"}}), "x :) y");
  // A replacement of a single blank trims to empty, so the entity is simply removed.
  EXPECT_EQ(applied("a&nbsp;b", {{"&nbsp;", " "}}), "ab");
  // A sign of only blanks trims to nothing and is skipped.
  EXPECT_EQ(applied("a  b", {{"   ", "X"}}), "a  b");
  // The same holds for a two-byte sign replaced by a blank.
  EXPECT_EQ(applied("a\xC3\xBF" "b", {{"\xC3\xBF", " "}}), "ab");
  // Padded as loaded from the table's fixed-width fields.
  EXPECT_EQ(applied("1<b>2", {{"<b>" + std::string(77, ' '), "*" + std::string(39, ' ')}}), "1*2");
}

TEST(SignList, DefaultPairsTurnALinkIntoAddressAndText) {
  const Pairs defaults = core::GETHTMLSIGN();
  ASSERT_EQ(defaults.size(), 115u);
  std::string body = "see <a href=\"https://x.org/a\" class=\"postlink\">the page</a><br />next";
  // Link markup collapses to the quoted address and the link text, and the br becomes a line
  // break.
  EXPECT_EQ(applied(body, defaults), "see \"https://x.org/a\" the page\r\nnext");
  // The prepared list and the reference agree on this body.
  EXPECT_EQ(applied(body, defaults), sequential(body, defaults));
}

// --- differential tests against the plain definition --------------------------

std::string randomText(std::mt19937& rng, std::string_view alphabet, size_t maxLen) {
  // The length is drawn from 0 to maxLen and each byte from alphabet.
  std::uniform_int_distribution<size_t> len(0, maxLen), pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

// A body of pieces of the signs and replacements (whole, prefixes, suffixes)
// and a few other bytes, so that replacements meet and form other signs.
std::string fragmentBody(std::mt19937& rng, const Pairs& pairs, size_t pieces) {
  std::string body;
  std::uniform_int_distribution<size_t> which(0, pairs.size() - 1);
  std::uniform_int_distribution<int> kind(0, 5);
  for (size_t i = 0; i < pieces; ++i) {
    const auto& [sign, replacement] = pairs[which(rng)];
    // A sign for draws 0 to 2 and a replacement for 3 to 5; a second draw then picks a prefix, a
    // suffix, random bytes or the whole piece.
    const std::string& src = kind(rng) < 3 ? sign : replacement;
    std::uniform_int_distribution<size_t> cut(0, src.size());
    switch (kind(rng)) {
      case 0: body += src.substr(0, cut(rng)); break;
      case 1: body += src.substr(cut(rng)); break;
      case 2: body += randomText(rng, "<>/&; \r\n\xC3\xBF", 3); break;
      default: body += src; break;
    }
  }
  return body;
}

TEST(SignListDifferential, RandomListsOverASmallAlphabet) {
  // A fixed seed makes every failure repeat.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 2000; ++round) {
    Pairs pairs;
    // One to twelve pairs with signs of up to 4 and replacements of up to 3 bytes, blanks
    // included, so empty and trimmed signs occur.
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i)
      pairs.emplace_back(randomText(rng, "ab< ", 4), randomText(rng, "ab< ", 3));
    for (int b = 0; b < 4; ++b) {
      // Long bodies go through the two-halves scan.
      const std::string body = b == 0   ? randomText(rng, "ab<c ", 40)
                               : b == 3 ? fragmentBody(rng, pairs, 400)
                                        : fragmentBody(rng, pairs, 12);
      ASSERT_EQ(applied(body, pairs), sequential(body, pairs)) << "round " << round << " body '" << body << "'";
    }
  }
}

TEST(SignListDifferential, DefaultPairsOnFragmentBodies) {
  const Pairs defaults = core::GETHTMLSIGN();
  // One prepared list is reused over all rounds.
  const SignList prepared(defaults);
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string body = fragmentBody(rng, defaults, 30);
    std::string fast = body;
    prepared.apply(fast);
    ASSERT_EQ(fast, sequential(body, defaults)) << "round " << round;
  }
}

TEST(SignListDifferential, DefaultPairsOnRealPages) {
  const auto pages = fixturePages();
  if (pages.empty()) GTEST_SKIP() << "no fixture pages";
  const Pairs defaults = core::GETHTMLSIGN();
  const SignList prepared(defaults);
  size_t bodies = 0;
  for (const auto& [name, page] : pages) {
    // Every piece from one content marker to the next, and the whole page.
    std::vector<size_t> starts;
    // markerOffsets fills starts with the offset of each content marker.
    markerOffsets("<div class=\"content\">", page, starts);
    // The page end closes the last piece.
    starts.push_back(page.size());
    std::vector<std::string> pieces = {page};
    for (size_t i = 0; i + 1 < starts.size(); ++i) pieces.push_back(page.substr(starts[i], starts[i + 1] - starts[i]));
    for (const std::string& body : pieces) {
      std::string fast = body;
      prepared.apply(fast);
      ASSERT_EQ(fast, sequential(body, defaults)) << name;
      ++bodies;
    }
  }
  // More bodies than pages shows the cut pieces were checked as well as the whole pages.
  EXPECT_GT(bodies, pages.size());
}

TEST(SignList, PreparedListFollowsChangesOfTheList) {
  Pairs pairs = {{"a", "b"}};
  std::string body = "aa";
  // After a pair is added, the next call uses it: both b from the first call turn into c.
  applySignList(body, pairs);
  EXPECT_EQ(body, "bb");
  pairs.push_back({"b", "c"});
  applySignList(body, pairs);
  EXPECT_EQ(body, "cc");
}

}  // namespace
}  // namespace postkeep::fetch
