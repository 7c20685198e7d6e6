#include <gtest/gtest.h>

#include "fetch/body_cleaning.h"

namespace postkeep::fetch {
namespace {

TEST(BodyCleaning, StoredCodeIsCleanedAgain) {
  struct Case {
    std::string stored, cleaned;
  } cases[] = {
      // A first line holding markup goes wherever it stands; trimming takes
      // leading white space and trailing blanks, not a last line break.
      {"<div class=\"x\">\r\nreal code\r\n<div class=\"x\">  ", "real code\r\n"},
      // Code tags become text; NUL bytes become line breaks.
      {std::string("a &lt; b\0c", 10), "a < b\r\nc"},
      {"  plain  ", "plain"},
      // Trimmed at both ends (line breaks at the start too).
      {"\r\n\r\nx := 1\r\n", "x := 1\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanStoredCode(c.stored), c.cleaned) << c.stored;
}

}  // namespace
}  // namespace postkeep::fetch
