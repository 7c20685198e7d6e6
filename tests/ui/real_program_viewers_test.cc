// The real program under Xvfb, driven with xdotool, with the translation
// and IP services as loopback fakes: the code viewer from F5, the
// translation window from the context menu (placed where Config.ini says and
// saved where it was moved to), the IP information box from the menu.
// Skipped when Xvfb or xdotool is missing. With POSTKEEP_SCREENSHOTS set to
// a folder, the screen is saved there with each window open.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config_ini.h"
#include "tools/translate.h"
#include "viewer_support.h"
#include "xbase/work_areas.h"
#include "xvfb_support.h"

namespace postkeep::ui {
namespace {

using namespace std::chrono_literals;
using test::Display;
using test::installed;
using test::Process;

// A question about an old xBase grid, its code and its translation.
test::Post askedPost() {
  test::Post post;
  post.topicNo = 4711;
  post.date = "20240315";
  post.time = "21:14:05";
  post.author = "kestrel";
  post.topic = "Re: Grid freezes on large tables";
  post.body =
      "Hello all,\r\nwhen I open a table with 200,000 rows the grid freezes for a few seconds.\r\n"
      "Is there a way to read the rows in the background? See https://www.example.org/faq & thanks!";
  post.code =
      "FUNCTION Main()\r\n   LOCAL oBrw := TBrowseDB( 1, 0, MaxRow(), MaxCol() )\r\n"
      "   USE FORUM SHARED NEW\r\n   SET ORDER TO TAG MSGDATE\r\n"
      "   oBrw:AddColumn( TBColumnNew( \"Author\", {|| FORUM->AUTHOR } ) )\r\n"
      "   // more: https://www.example.org/tbrowse\r\n   oBrw:ForceStable()\r\nRETURN NIL";
  return post;
}

TEST(RealProgramViewers, CodeViewerTranslationAndIpInformation) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  test::ProgramFolder folder;
  folder.start();
  std::vector<test::Post> posts = test::viewerPosts();
  posts.push_back(askedPost());
  test::appendPosts(posts);
  xbase::workAreas().closeAll();
  // Config.ini in the ANSI code page, which the program reads as well.
  std::ofstream(folder.path() / "Config.ini")
      << "[MAINWINDOW]\r\nRow=10\r\nCol=10\r\nWidth=800\r\nHeight=600\r\nForum=HMG Forum\r\n"
      << "[CODEWINDOW]\r\nMemoRow=340\r\nMemoCol=420\r\nMemoWidth=660\r\nMemoHeight=330\r\nFontSize=11\r\n"
      << "[TRANSLATEWINDOW]\r\nTranslateRow=330\r\nTranslateCol=380\r\nTranslateWidth=700\r\n"
      << "TranslateHeight=300\r\nTranslateCP=DE\r\n[TRANSPARENCY]\r\nTransparency=85\r\n";

  test::FakeService translator, info, publicIp;
  translator.answer({200, test::translationReply(
                              {{"Hallo zusammen,\n", "Hello all,\r\n"},
                               {"wenn ich eine Tabelle mit 200.000 Zeilen öffne, friert das Raster für einige "
                                "Sekunden ein.\n",
                                "when I open ..."},
                               {"Gibt es eine Möglichkeit, die Zeilen im Hintergrund zu lesen? Siehe "
                                "https://www.example.org/faq & danke!",
                                "Is there ..."}})});
  info.answer({200,
               "\x1b[92m{\n  \"ip\": \"203.0.113.7\",\n  \"city\": \"Z\xC3\xBCrich\",\n  \"country\": \"CH\",\n"
               "  \"org\": \"AS64496 Example Net\"\n}\x1b[39m\n",
               "text/plain"});
  publicIp.answer({200, "203.0.113.7\n", "text/plain"});

  const Display display(folder);
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  std::vector<std::string> env = display.env();
  env.insert(env.end(), {"POSTKEEP_TRANSLATEBASE=" + translator.url("/"), "POSTKEEP_IPINFOHOST=" + info.url("/"),
                         "POSTKEEP_PUBLICIPHOST=" + publicIp.url("/")});
  Process program({POSTKEEP_GUI_PROGRAM, "--home", folder.folder()}, env);
  const std::string main = display.window("^Postkeep v0.4.4$");
  ASSERT_FALSE(main.empty()) << "the main window did not show";

  // F5: the code viewer, where Config.ini puts it; Escape closes it.
  display.keys(main, "F5");
  const std::string viewer = display.window("^Show Code$", 30);
  ASSERT_FALSE(viewer.empty());
  EXPECT_EQ(display.geometry(viewer), (std::vector<int>{420, 340, 660, 330}));
  display.screenshot("code-viewer.png");
  display.keys(viewer, "Escape");
  EXPECT_TRUE(display.gone("^Show Code$"));

  // The context menu's "&Translate MEMO" on the post's text: the newest
  // post goes to the service.
  const std::vector<int> frame = display.geometry(main);
  display.run("xdotool mousemove --window " + main + " " + std::to_string(frame[2] / 2) + " " +
              std::to_string(frame[3] * 4 / 5) + " click 3");
  std::this_thread::sleep_for(500ms);
  display.keys(main, "t");
  const std::string translation = display.window("^Translate Body$", 30);
  ASSERT_FALSE(translation.empty());
  EXPECT_EQ(display.geometry(translation), (std::vector<int>{380, 330, 700, 300}));
  for (int i = 0; i < 100 && translator.requests().empty(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(translator.requests().size(), 1u);
  EXPECT_EQ(translator.requests()[0].body, "q=" + tools::urlEncodeText(askedPost().body));
  display.screenshot("translate-window.png");

  // Moved and resized, the window is saved there by "&Save CONFIG.INI".
  display.run("xdotool windowmove --sync " + translation + " 200 150 windowsize --sync " + translation + " 640 360");
  std::this_thread::sleep_for(300ms);
  display.keys(main, "alt+m s");
  std::this_thread::sleep_for(500ms);
  core::IniValues saved;
  core::LOADCONFIG(saved);
  EXPECT_EQ((std::vector{saved.TranslateRow, saved.TranslateCol, saved.TranslateWidth, saved.TranslateHeight}),
            (std::vector<std::string>{"150", "200", "640", "360"}));
  EXPECT_EQ((std::vector{saved.MemoRow, saved.MemoCol, saved.MemoWidth, saved.MemoHeight}),
            (std::vector<std::string>{"340", "420", "660", "330"}));
  display.keys(translation, "Escape");
  EXPECT_TRUE(display.gone("^Translate Body$"));

  // "&About", "&IP Info": the box, closed with Enter. (Alt+A belongs to
  // the radio button "&Attachment" as well: the menu is opened by a click.)
  display.run("xdotool mousemove --window " + main + " 146 8 click 1");
  std::this_thread::sleep_for(300ms);
  display.keys(main, "i");
  const std::string box = display.window("^About POSTKEEP$", 30);
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(info.requests().size(), 1u);
  EXPECT_EQ(publicIp.requests().size(), 1u);
  display.screenshot("ip-info.png");
  display.keys(box, "Return");
  EXPECT_TRUE(display.gone("^About POSTKEEP$"));

  display.keys(main, "alt+m x");
  EXPECT_EQ(program.wait(30), 0);
}

}  // namespace
}  // namespace postkeep::ui
