/*
 * Tests the debug log and the settings: how VAR2CHAR turns each kind of LogValue into text, how
 * ONDUMMY writes entries into _LOGIT2.TXT only while settings().LDEBUG is on, and the start values
 * and row colours of the settings. The DebugLog fixture gives every test fresh settings rooted in
 * a scratch folder. Afterwards it closes the log and switches debug mode off, so neither leaks
 * into later tests. Each test closes the log before reading the file back.
 */
#include "core/debug_log.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/settings.h"
#include "core_support.h"

namespace postkeep::core {
namespace {

// Strings lose their double quotes but keep tabs and line ends. A date prints as 0d and eight
// digits, all zeros for an empty date. An empty LogValue and nullptr both print NIL, and 1e20
// prints in full without an exponent.
TEST(Var2Char, EveryKindOfValue) {
  struct Case {
    LogValue value;
    const char* expected;
  };
  const Case cases[] = {
      {7, "7"},
      {uint32_t{123456}, "123456"},
      {-42L, "-42"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {0.0, "0"},
      {true, ".T."},
      {false, ".F."},
      {xbase::Date{2024, 1, 31}, "0d20240131"},
      {xbase::Date{}, "0d00000000"},
      {LogValue{}, "NIL"},
      {nullptr, "NIL"},
      {"say \"hello\"", "say hello"},
      {std::string("a\tb\r\n"), "a\tb\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(VAR2CHAR(c.value), c.expected);
}

class DebugLog : public ::testing::Test {
 protected:
  void SetUp() override { resetSettings(dir.folder()); }
  // Runs even when a test fails half way, so an open log or LDEBUG set to true cannot reach the
  // next test.
  void TearDown() override {
    closeDebugLog();
    settings().LDEBUG = false;
  }
  std::string log() { return test::readFile(dir.path() / "_LOGIT2.TXT"); }
  test::ScratchDir dir;
};

TEST_F(DebugLog, EntriesAreTabSeparatedAndEachStartsWithCrLf) {
  settings().LDEBUG = true;
  // The file gets old contents first, so the check after opening proves that openDebugLog empties
  // it.
  test::writeFile(dir.path() / "_LOGIT2.TXT", "old contents");
  ASSERT_TRUE(openDebugLog(dir.folder()));
  EXPECT_EQ(log(), "");  // emptied at open
  ONDUMMY({"2", 10, "Re: \"x\""});
  ONDUMMY({"found", xbase::Date{2023, 12, 1}, false, LogValue{}});
  closeDebugLog();
  // Each entry begins with CR LF and joins its values with tabs. The file therefore starts with a
  // line break and has none at its end, and the quotes of "Re: \"x\"" are gone.
  EXPECT_EQ(log(), "\r\n2\t10\tRe: x\r\nfound\t0d20231201\t.F.\tNIL");
}

// Without LDEBUG the file is opened but stays empty, even for an empty entry, which would
// otherwise write its callers.
TEST_F(DebugLog, NothingIsWrittenWithoutDebugMode) {
  ASSERT_TRUE(openDebugLog(dir.folder()));
  ONDUMMY({"never"});
  ONDUMMY({""});
  closeDebugLog();
  EXPECT_EQ(log(), "");
}

// A function that passes its caller on, as the logging parts do.
void logEmpty(std::source_location from = std::source_location::current()) {
  // Hands on its own location and its caller's, so the entry names logEmpty with its line and then
  // the test body with the line of the call.
  ONDUMMY({""}, std::source_location::current(), from);
}

TEST_F(DebugLog, EmptyEntryNamesTheCallerAndItsCaller) {
  settings().LDEBUG = true;
  ASSERT_TRUE(openDebugLog(dir.folder()));
  // The line of the logEmpty() call below, which the pattern expects as the caller's line.
  const int line = __LINE__ + 1;
  logEmpty();
  // Called directly with no caller given, the second location is written as "(unknown)(0)".
  ONDUMMY({});
  closeDebugLog();
  const std::string text = log();
  // An empty entry is CR LF, a time hh:mm:ss, "no Parameter ? ", then the function and line of the
  // call and of its caller, each on a line of its own.
  const std::string pattern =
      "\r\n\\d\\d:\\d\\d:\\d\\d no Parameter \\? \r\n"
      "postkeep::core::\\{anonymous\\}::logEmpty\\(\\d+\\)\r\n"
      "postkeep::core::\\{anonymous\\}::DebugLog_EmptyEntryNamesTheCallerAndItsCaller_Test::TestBody\\(" +
      std::to_string(line) +
      "\\)"
      "\r\n\\d\\d:\\d\\d:\\d\\d no Parameter \\? \r\n"
      "postkeep::core::\\{anonymous\\}::DebugLog_EmptyEntryNamesTheCallerAndItsCaller_Test::TestBody\\(\\d+\\)\r\n"
      "\\(unknown\\)\\(0\\)";
  EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << text;
}

TEST(Settings, StartValuesAndRowColours) {
  resetSettings("/forums");
  settings().BGFONT = {1, 2, 3};
  settings().FGFONT = {4, 5, 6};
  EXPECT_EQ(settings().CWORKPATH, "/forums/");
  EXPECT_EQ(settings().CWORKURL, "https://www.hmgforum.com/viewtopic.php");
  // Only a subject starting with "Re:" in exactly this case takes BGFONT and FGFONT. "RE: topic"
  // gets a grey background and "Topic" white text.
  EXPECT_EQ(BGCOLOR("Re: topic"), (Rgb{1, 2, 3}));
  EXPECT_EQ(BFCOLOR("Re: topic"), (Rgb{4, 5, 6}));
  EXPECT_EQ(BGCOLOR("RE: topic"), (Rgb{128, 128, 128}));
  EXPECT_EQ(BFCOLOR("Topic"), (Rgb{255, 255, 255}));
  // Resetting also puts the colours back to their start values, and a folder that already ends in
  // a slash is not given a second one.
  resetSettings("/forums/");
  EXPECT_EQ(settings().BGFONT, (Rgb{0, 0, 0}));
  EXPECT_EQ(settings().FGFONT, (Rgb{153, 217, 234}));
  EXPECT_EQ(settings().CWORKSIGN, "?&t=");
  EXPECT_EQ(settings().NTRANSPARENT, 85);
  EXPECT_EQ(settings().CWORKPATH, "/forums/");
}

}  // namespace
}  // namespace postkeep::core
