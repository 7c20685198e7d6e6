// The real program under Xvfb, driven with xdotool: the forum list editor
// from the menu, keyboard only, the list postkeep-cli reads afterwards, and
// the end of the program while the editor is open.
// Skipped when Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors_support.h"
#include "ui/ui_support.h"
#include "ui/xvfb_support.h"

namespace postkeep::editors {
namespace {

using ui::test::Display;
using ui::test::installed;
using ui::test::Process;

TEST(RealProgram, TheForumListEditorFromTheKeyboard) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  ui::test::ProgramFolder folder;
  const std::string home = folder.folder();
  const Display display(folder);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

  Process program({POSTKEEP_GUI_PROGRAM, "--home", home}, display.env());
  const std::string main = display.window("^Postkeep v0.4.4$");
  ASSERT_FALSE(main.empty()) << "the main window did not show";

  // "&Database" -> "&phpBB": the editor on the first forum, its list focused.
  display.keys(main, "alt+d p");
  const std::string editor = display.window("^FORUMDIR$", 30);
  ASSERT_FALSE(editor.empty()) << "the forum list editor did not show";

  // New, then the four boxes in their tab order, then Save.
  display.keys(editor, "alt+n ctrl+a");
  display.type(editor, "Xvfb Forum");
  display.keys(editor, "Tab ctrl+a");
  display.type(editor, "?t=");
  display.keys(editor, "Tab Tab ctrl+a");
  display.type(editor, home + "xvfb/");
  display.keys(editor, "Tab ctrl+a");
  display.type(editor, "http://127.0.0.1:9/viewtopic.php");
  display.keys(editor, "alt+s");
  // Typed after Save and left with Escape: not stored.
  display.keys(editor, "shift+Tab shift+Tab shift+Tab shift+Tab");
  display.type(editor, " and more");
  display.keys(editor, "Escape");
  EXPECT_TRUE(display.gone("^FORUMDIR$")) << "the editor is still open";

  // The table is free again: the command line lists the new forum last.
  const std::string listed =
      test::runCommand("POSTKEEP_CHECKHOST= " + std::string(POSTKEEP_CLI_PROGRAM) + " --home " + home + " forums");
  const std::string last = listed.substr(listed.rfind('\n', listed.size() - 2) + 1);
  EXPECT_EQ(last, "Xvfb Forum\t" + home + "xvfb/\thttp://127.0.0.1:9/viewtopic.php\t?t=\n") << listed;

  // E&xit with the editor open again: the program ends all the same.
  display.keys(main, "alt+d p");
  ASSERT_FALSE(display.window("^FORUMDIR$", 30).empty());
  display.keys(main, "alt+m x");
  EXPECT_EQ(program.wait(30), 0);
}

}  // namespace
}  // namespace postkeep::editors
