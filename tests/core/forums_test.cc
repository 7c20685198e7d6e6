/*
 * Tests choosing a forum row by name, applying it to the working settings, the status line of
 * SAYBARTEXT, and how a local folder is kept in the 80 characters of LOCALPATH. rows() builds four
 * rows numbered 1 to 4, with names padded to 40 blanks as the field stores them. For LOCALPATH,
 * each stored value is also turned back into a folder and compared with the folder it came from.
 */
#include "core/forums.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "core/schemas.h"
#include "core/settings.h"
#include "core/ui.h"
#include "core_support.h"

namespace postkeep::core {
namespace {

namespace fs = std::filesystem;

std::vector<ForumRow> rows() {
  std::vector<ForumRow> r;
  for (const char* name : {"HMG Forum", "FiveWin", "HMG Forum (mirror)", "Xbase++"}) {
    ForumRow row;
    row.position = static_cast<int>(r.size()) + 1;
    // Pads every name to the 40 characters of the name field, so the tests compare against stored
    // values.
    row.name = std::string(name) + std::string(40 - std::string(name).size(), ' ');
    r.push_back(row);
  }
  return r;
}

TEST(ChooseForum, CaseInsensitiveBeginningAndTheLaterMatchWins) {
  struct Case {
    const char* name;
    int position;  // 0: no match
  };
  // The match is case-insensitive at the start of the padded name, and the last matching row wins.
  // "hmg forum" matches rows 1 and 3 and gives 3. The empty name matches all four and gives 4. The
  // fully padded 40-character name matches only row 1, because row 3 differs after the ninth
  // character. "FiveWin2" is longer than the name it starts like, so nothing matches.
  const Case cases[] = {
      {"fivewin", 2},   {"FIVE", 2},  {"hmg forum", 3},                          {"HMG Forum (m", 3},
      {"", 4},          {"x", 4},     {"HMG Forum                               ", 1},
      {"Express", 0},   {"FiveWin2", 0},
  };
  for (const Case& c : cases) {
    std::optional<ForumRow> chosen = chooseForum(rows(), c.name);
    EXPECT_EQ(chosen ? chosen->position : 0, c.position) << '"' << c.name << '"';
  }
}

TEST(ApplyForum, SetsTheWorkingForum) {
  // The fields are given in order: position, name, local path, URL and thread sign.
  ForumRow row{2, "FiveWin" + std::string(33, ' '), "/f/", "https://f.example/viewtopic.php", "?t="};
  applyForum(row);
  EXPECT_EQ(settings().CWORKPHPBB, row.name);
  EXPECT_EQ(settings().CWORKPATH, "/f/");
  EXPECT_EQ(settings().CWORKURL, row.url);
  EXPECT_EQ(settings().CWORKSIGN, "?t=");
}

// A status line that has gone away must not stop the work.
class BrokenStatusUi : public test::RecordingUi {
 public:
  // Throws so the test can show that SAYBARTEXT catches the failure and still pumps events.
  void statusLine(std::string_view, std::string_view) override { throw std::runtime_error("gone"); }
};

TEST(SayBarText, PumpsEventsAndSurvivesAStatusLineFailure) {
  {
    test::RecordingUi screen;
    // Shows the text once and pumps events once. The icon name reaches the screen, but the
    // recording screen keeps only the text.
    SAYBARTEXT("Download", "ICOGO");
    EXPECT_EQ(screen.status, (std::vector<std::string>{"Download"}));
    EXPECT_EQ(screen.pumps, 1);
  }
  BrokenStatusUi broken;
  EXPECT_NO_THROW(SAYBARTEXT("text"));
  EXPECT_EQ(broken.pumps, 1);
}

// LOCALPATH is never cut: a folder too long for it is kept relative to the
// program folder when inside it, and refused otherwise.
TEST(LocalPath, StoredWholeOrRelativeOrNotAtAll) {
  // A program folder of 8 + 80 + 1 = 89 characters, too long for the field, so only relative forms
  // can be stored inside it.
  const std::string program = "/home/u/" + std::string(80, 'p') + "/";
  const struct {
    std::string folder;
    std::optional<std::string> stored;
  } cases[] = {
      {"/data/forum", "/data/forum/"},
      {"/" + std::string(78, 'f') + "/", "/" + std::string(78, 'f') + "/"},  // exactly 80
      {program, "./"},
      {program + "boards/hmg/", "boards/hmg/"},
      {program + "x/../boards/", "boards/"},
      {program + std::string(81, 'b') + "/", std::nullopt},
      {"/home/u/" + std::string(90, 'q') + "/", std::nullopt},  // outside the program folder
      {program + "../" + std::string(80, 'q') + "/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(storedLocalPath(c.folder, program), c.stored);
    // Every stored value must lead back to the same folder once both are normalised.
    if (c.stored) {
      EXPECT_EQ(fs::path(localPathFolder(*c.stored, program)).lexically_normal(),
                fs::path(withSeparator(c.folder)).lexically_normal());
    }
  }
  // An empty stored path gives an empty folder, and the too-long message names the field.
  EXPECT_EQ(localPathFolder("", program), "");
  EXPECT_NE(localPathTooLong("/x").find("LOCALPATH"), std::string::npos);
}

}  // namespace
}  // namespace postkeep::core
