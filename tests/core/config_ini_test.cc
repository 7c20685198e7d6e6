/*
 * Tests reading and writing Config.ini through LOADCONFIG and DOSAVEINI, and the profile read and
 * write calls below them. Each test runs inside a ScratchDir, so "Config.ini" resolves to a fresh
 * empty folder. A RecordingUi collects the messages shown to the user. The tests check the default
 * file written on first start and reading of both UTF-16 with BOM and ANSI files. They also check
 * that an unreadable file empties every value and gives exactly one message. Saving takes window
 * geometry from the registered providers and the rest from settings, and writing keeps an existing
 * file's order and encoding.
 */
#include "core/config_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/profile.h"
#include "core/settings.h"
#include "core/text_encoding.h"
#include "core_support.h"

namespace postkeep::core {
namespace {

using test::readFile;
using test::writeFile;

// Widens ASCII text to UTF-16 LE by hand, independent of the converter.
std::string wide(const std::string& ascii) {
  // Puts a zero byte after each byte, so "Row" becomes "R\0o\0w\0"; this is only right for ASCII
  // input.
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST(ConfigIni, FirstStartWritesTheSixteenDefaultsInUtf16) {
  test::ScratchDir dir;
  test::RecordingUi screen;
  IniValues values;
  LOADCONFIG(values);
  const std::string expected =
      "\xFF\xFE" + wide("[MAINWINDOW]\r\nRow=0\r\nCol=0\r\nWidth=1024\r\nHeight=800\r\nForum=HMG Forum\r\n"
                        "[CODEWINDOW]\r\nMemoRow=0\r\nMemoCol=0\r\nMemoWidth=1024\r\nMemoHeight=800\r\nFontSize=16\r\n"
                        "[TRANSLATEWINDOW]\r\nTranslateRow=0\r\nTranslateCol=1024\r\nTranslateWidth=1024\r\n"
                        "TranslateHeight=800\r\nTranslateCP=DE\r\n"
                        "[TRANSPARENCY]\r\nTransparency=85\r\n");
  EXPECT_EQ(readFile("Config.ini"), expected);
  // A default-made IniValues holds the default values, so the loaded values must equal it after a
  // first start.
  EXPECT_EQ(values, IniValues{});
  EXPECT_TRUE(screen.messages.empty());
}

TEST(ConfigIni, ReadsBothEncodingsAndMissingKeysAreEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // "Forüm" in either encoding; no Transparency key, no CODEWINDOW section.
  const std::string text = "[MAINWINDOW]\r\nRow= 12 \r\ncol=34\r\nWidth=\"900\"\r\nHeight=700\r\nForum=For\xC3\xBCm  \r\n"
                           "[translatewindow]\r\nTranslateCP=EN\n[TRANSPARENCY]\r\n";
  // The UTF-16 case starts with the FF FE byte order mark; the ANSI case has none and is converted
  // to cp1252.
  const Case cases[] = {
      {"utf16", "\xFF\xFE" + utf8ToUtf16le(text)},
      {"ansi", utf8ToCp1252(text)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    test::RecordingUi screen;
    writeFile("Config.ini", c.bytes);
    IniValues values;  // the defaults are lost, not used as fallbacks
    LOADCONFIG(values);
    IniValues expected;
    // Every key absent from the file must come back empty.
    for (std::string* s : {&expected.MemoRow, &expected.MemoCol, &expected.MemoWidth, &expected.MemoHeight,
                           &expected.FontSize, &expected.TranslateRow, &expected.TranslateCol,
                           &expected.TranslateWidth, &expected.TranslateHeight, &expected.Transparency})
      s->clear();
    expected.Row = "12";
    expected.Col = "34";
    expected.Width = "900";
    expected.Height = "700";
    expected.Forum = "For\xC3\xBCm";
    expected.TranslateCP = "EN";
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(screen.messages.empty());
    EXPECT_EQ(readFile("Config.ini"), c.bytes) << "reading must not write";
  }
}

TEST(ConfigIni, UnreadableFileReportsTheErrorAndEmptiesEveryValue) {
  struct Case {
    const char* name;
    bool denyRead;
    std::string bytes;
    int err;
  };
  // A folder of that name exists but cannot be read as a file.
  const Case cases[] = {
      {"folder", false, "", EISDIR},
      {"no permission", true, "\xFF\xFE" + wide("[MAINWINDOW]\r\nRow=5\r\n"), EACCES},
      {"binary", false, std::string("\x01\x00\x7F\xFF\x00[MAINWINDOW]\r\nRow=5", 19), EILSEQ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The permission case is skipped under root because a mode of 0 does not stop it from reading.
    if (c.denyRead && geteuid() == 0) continue;  // root reads anything
    test::ScratchDir dir;
    test::RecordingUi screen;
    if (c.err == EISDIR)
      std::filesystem::create_directory("Config.ini");
    else
      writeFile("Config.ini", c.bytes);
    if (c.denyRead) chmod("Config.ini", 0);
    IniValues values;
    LOADCONFIG(values);
    IniValues empty;
    // All sixteen values are cleared, so any value left over from a default makes the comparison
    // fail.
    for (std::string* s :
         {&empty.Row, &empty.Col, &empty.Width, &empty.Height, &empty.Forum, &empty.MemoRow, &empty.MemoCol,
          &empty.MemoWidth, &empty.MemoHeight, &empty.FontSize, &empty.TranslateRow, &empty.TranslateCol,
          &empty.TranslateWidth, &empty.TranslateHeight, &empty.TranslateCP, &empty.Transparency})
      s->clear();
    EXPECT_EQ(values, empty);
    ASSERT_EQ(screen.messages.size(), 1u);
    EXPECT_EQ(screen.messages[0].title, "Config.ini");
    // The message carries the errno number of the failure, for example EISDIR for the folder case.
    EXPECT_EQ(screen.messages[0].text, "Config.ini cannot be read\r\nOS error : " + std::to_string(c.err));
  }
}

TEST(ConfigIni, SaveTakesOpenWindowsAndCurrentSettings) {
  test::ScratchDir dir;
  test::RecordingUi screen;
  resetSettings(dir.folder());
  IniValues atStart;
  LOADCONFIG(atStart);
  // With no provider for the code window, its values must come from what was read at start.
  atStart.MemoRow = "7";  // as read at start; the code viewer is closed
  // The forum name is padded to 40 characters: 7 letters and 33 blanks.
  settings().CWORKPHPBB = "FiveWin" + std::string(33, ' ');
  settings().CTRANSLATECP = "EN";
  settings().NTRANSPARENT = 60;
  setWindowGeometryProvider(kMainWindow, [] { return WindowGeometry{10, 20, 1280, 960}; });
  setWindowGeometryProvider(kTranslateWindow, [] { return WindowGeometry{1, 2, 3, 4}; });
  DOSAVEINI(atStart);
  // The providers are cleared so later tests do not see this test's window geometry.
  setWindowGeometryProvider(kMainWindow, nullptr);
  setWindowGeometryProvider(kTranslateWindow, nullptr);

  ProfileFile file;
  ASSERT_EQ(file.load("Config.ini"), 0);
  EXPECT_EQ(file.encoding, ProfileFile::Encoding::Utf16Le);
  EXPECT_EQ(file.get("MAINWINDOW", "Row"), "10");
  EXPECT_EQ(file.get("MAINWINDOW", "Height"), "960");
  EXPECT_EQ(file.get("MAINWINDOW", "Forum"), "FiveWin");  // trailing blanks dropped when read
  // lines[5] is the sixth line, after the MAINWINDOW header and Row, Col, Width and Height; the
  // blanks are kept in the file.
  EXPECT_EQ(file.lines[5], "Forum=FiveWin" + std::string(33, ' '));
  EXPECT_EQ(file.get("CODEWINDOW", "MemoRow"), "7");
  EXPECT_EQ(file.get("TRANSLATEWINDOW", "TranslateHeight"), "4");
  EXPECT_EQ(file.get("TRANSLATEWINDOW", "TranslateCP"), "EN");
  EXPECT_EQ(file.get("TRANSPARENCY", "Transparency"), "60");
  // 20 lines are 4 section headers and 16 keys.
  EXPECT_EQ(file.lines.size(), 20u);
}

TEST(Profile, WritingKeepsOrderAndEncodingOfAnExistingFile) {
  test::ScratchDir dir;
  writeFile("x.ini", "; note\r\n[A]\r\nk=1\r\n\r\n[B]\r\nz=9\r\n");
  // Section "a" matches the existing "[A]" without regard to case; the new key goes at the end of
  // that section, before its blank line.
  ASSERT_EQ(writeProfileString("x.ini", "a", "new", "2"), 0);
  ASSERT_EQ(writeProfileString("x.ini", "A", "K", "3"), 0);
  ASSERT_EQ(writeProfileString("x.ini", "C", "e", "\xE2\x82\xAC"), 0);
  // The existing key line is rewritten with the caller's spelling "K". The new section C goes at
  // the end. The file has no BOM, so the UTF-8 value is stored as one cp1252 byte.
  EXPECT_EQ(readFile("x.ini"), "; note\r\n[A]\r\nK=3\r\nnew=2\r\n\r\n[B]\r\nz=9\r\n[C]\r\ne=\x80\r\n");
  // Reading converts back to UTF-8, and section and key are matched without regard to case.
  EXPECT_EQ(getProfileString("x.ini", "c", "E"), "\xE2\x82\xAC");
}

}  // namespace
}  // namespace postkeep::core
