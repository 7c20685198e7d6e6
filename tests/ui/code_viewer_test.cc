// The code viewer "SHOWMEMO", the caret position in the status bars of both
// text windows, and their places in Config.ini.
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <cmath>

#include "core/config_ini.h"
#include "ui/code_viewer.h"
#include "ui/memo_window.h"
#include "viewer_support.h"

namespace postkeep::ui {
namespace {

using test::topLevel;

class CodeViewerTest : public test::ViewerTest {
 protected:
  QWidget* viewer() { return topLevel("SHOWMEMO"); }
  QTextBrowser* box() {
    return viewer() ? viewer()->findChild<QTextBrowser*>(QStringLiteral("RichEdit_Code")) : nullptr;
  }
  // The opacity as the window system gets it: 0 to 255.
  int alpha() { return static_cast<int>(std::lround(viewer()->windowOpacity() * 255)); }
  QString code(int row) { return QString::fromStdString(test::viewerPosts()[static_cast<size_t>(row)].code); }
};

// The viewer opens fully opaque on the current post's code, even without
// code; then it follows the grid: opaque for a post with code, NTRANSPARENT %
// for one without. A choice in its menu applies at once and becomes the
// opacity for posts without code. F5 again refills it without a second
// window.
TEST_F(CodeViewerTest, FollowsTheGridWithItsOpacity) {
  addPosts(test::viewerPosts());
  selectRow(0);
  w().key(Qt::Key_F5);
  ASSERT_NE(box(), nullptr);
  EXPECT_EQ(viewer()->windowTitle(), QStringLiteral("Show Code"));
  EXPECT_TRUE(box()->isReadOnly());
  EXPECT_EQ(box()->toPlainText(), QString());
  EXPECT_EQ(alpha(), 255);

  struct Step {
    const char* what;
    int row;            // grid row to select, or -1
    int menuPercent;    // transparency to choose from the menu, or 0
    int alpha;
  } steps[] = {
      {"post with code", 1, 0, 255},
      {"post without code", 2, 0, 216},
      {"10 % chosen without code", -1, 10, 25},
      {"post with code again", 1, 0, 255},
      {"10 % chosen with code", -1, 10, 25},
      {"post without code again", 0, 0, 25},
      {"100 % chosen", -1, 100, 255},
      {"60 % for posts without code", -1, 60, 153},
      {"a post without code", 2, 0, 153},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.row >= 0) selectRow(s.row);
    if (s.menuPercent) {
      viewer()->findChild<QAction*>(QStringLiteral("Transparency_%1").arg(s.menuPercent))->trigger();
      EXPECT_EQ(core::settings().NTRANSPARENT, s.menuPercent);
    }
    EXPECT_EQ(alpha(), s.alpha);
    if (s.row >= 0) {
      EXPECT_EQ(box()->toPlainText(), code(s.row).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
  }

  selectRow(1);
  box()->setPlainText(QStringLiteral("scrolled away"));
  w().key(Qt::Key_F5);
  EXPECT_EQ(box()->toPlainText(), code(1).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  int viewers = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) viewers += widget->objectName() == "SHOWMEMO";
  EXPECT_EQ(viewers, 1);

  QApplication::setActiveWindow(viewer());
  QTest::keyClick(viewer(), Qt::Key_Escape);
  test::settle();
  EXPECT_EQ(viewer(), nullptr);
}

// A click on the main window's SHOW_CODE opens the viewer too; its menu
// offers ten opacities.
TEST_F(CodeViewerTest, OpenedByTheCodeMarkerWithItsTransparencyMenu) {
  addPosts(test::viewerPosts());
  QTest::mouseClick(w().find<QWidget>("SHOW_CODE"), Qt::LeftButton);
  ASSERT_NE(viewer(), nullptr);
  auto* menu = viewer()->findChild<QMenu*>(QStringLiteral("Menu_Transparency"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), QStringLiteral("&Transparency"));
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{"100 %", " 90 %", " 80 %", " 70 %", " 60 %", " 50 %", " 40 %", " 30 %", " 20 %",
                                " 10 %"}));
}

// Copying takes the selection, or the whole code when nothing is selected;
// an address in the code opens through DOLINK.
TEST_F(CodeViewerTest, CopyAndLinks) {
  addPosts(test::viewerPosts());
  selectRow(1);
  w().key(Qt::Key_F5);
  ASSERT_NE(box(), nullptr);
  QAction* copy = viewer()->findChild<QAction*>(QStringLiteral("Context_COPY"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("&Copy to Clipboard"));
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), box()->toPlainText());
  QTextCursor part(box()->document());
  part.setPosition(9);
  part.setPosition(13, QTextCursor::KeepAnchor);
  box()->setTextCursor(part);
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Main"));

  test::UrlRecorder urls;
  test::clickText(box(), QStringLiteral("example.org"));
  ASSERT_EQ(urls.opened.size(), 1);
  EXPECT_EQ(urls.opened[0].toString(), QStringLiteral("https://example.org/doc"));
}

// "Row n / Col m": the line of the caret as the box wraps its text, from 1,
// and the column within that line, from 0.
TEST_F(CodeViewerTest, StatusBarShowsTheCaretRowAndColumn) {
  addPosts(test::viewerPosts());
  w().key(Qt::Key_F5);
  ASSERT_NE(box(), nullptr);
  viewer()->resize(400, 300);
  auto* status = viewer()->findChild<QLabel*>(QStringLiteral("StatusBar_Text"));
  const QString longLine = QString(QStringLiteral("kestrel ")).repeated(40);
  struct Case {
    QString text;
    QTextCursor::MoveOperation move;
    QString shown;
  } cases[] = {
      {"ab\ncdef", QTextCursor::End, "Row 2 / Col 4"},
      {"ab\ncdef", QTextCursor::Start, "Row 1 / Col 0"},
      {"ab\n\n\nx", QTextCursor::End, "Row 4 / Col 1"},
  };
  for (const Case& c : cases) {
    box()->setPlainText(c.text);
    QTextCursor caret(box()->document());
    caret.movePosition(c.move);
    box()->setTextCursor(caret);
    EXPECT_EQ(status->text(), c.shown) << c.text.toStdString();
    EXPECT_EQ(RTF_ROWCOL(QStringLiteral("SHOWMEMO"), QStringLiteral("RichEdit_Code")),
              (std::pair{c.shown.section(' ', 1, 1).toInt(), c.shown.section(' ', 4, 4).toInt()}));
  }

  // A line wrapped by the box counts as several rows: Home goes to the start
  // of the row the caret is on, Col 0.
  box()->setPlainText(longLine + QStringLiteral("\nend"));
  QApplication::setActiveWindow(viewer());
  box()->setFocus();
  QTest::keyClick(box(), Qt::Key_Down);
  const QString second = status->text();
  EXPECT_TRUE(second.startsWith(QStringLiteral("Row 2 / Col "))) << second.toStdString();
  QTest::keyClick(box(), Qt::Key_End, Qt::ControlModifier);
  const int rows = status->text().section(' ', 1, 1).toInt();
  EXPECT_GT(rows, 3);  // the long line took several rows of 400 pixels
  EXPECT_EQ(status->text(), QStringLiteral("Row %1 / Col 3").arg(rows));
  QTest::keyClick(box(), Qt::Key_Up);
  QTest::keyClick(box(), Qt::Key_Home);
  EXPECT_EQ(status->text(), QStringLiteral("Row %1 / Col 0").arg(rows - 1));
  // Wider, the long line takes fewer rows: the status follows the new wrap.
  viewer()->resize(1200, 300);
  test::settle();
  EXPECT_LT(status->text().section(' ', 1, 1).toInt(), rows - 1);
  EXPECT_EQ(RTF_ROWCOL(QStringLiteral("NOWINDOW"), QStringLiteral("RichEdit_Code")), std::nullopt);
}

// The windows open at the place and size Config.ini gave at start, with its
// font size; "&Save CONFIG.INI" writes the place and size of an open window
// and, once it is closed, the values read at start again.
TEST_F(CodeViewerTest, PlacesInConfigIni) {
  addPosts(test::viewerPosts());
  w().key(Qt::Key_F5);
  w().find<QAction>("Context_TRANSLATE")->trigger();
  QWidget* translate = topLevel("TranslateMemo");
  ASSERT_NE(viewer(), nullptr);
  ASSERT_NE(translate, nullptr);
  EXPECT_EQ(viewer()->frameGeometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(viewer()->size(), QSize(1024, 800));
  EXPECT_EQ(translate->frameGeometry().topLeft(), QPoint(1024, 0));
  EXPECT_EQ(translate->size(), QSize(1024, 800));
  EXPECT_EQ(box()->font().family(), QStringLiteral("Arial"));
  EXPECT_EQ(box()->font().pointSize(), 16);

  viewer()->move(40, 30);
  viewer()->resize(500, 400);
  translate->move(100, 50);
  translate->resize(600, 300);
  viewer()->findChild<QAction*>(QStringLiteral("Transparency_30"))->trigger();
  w().find<QAction>("Menu_SAVEINI")->trigger();
  core::IniValues saved;
  core::LOADCONFIG(saved);
  EXPECT_EQ((std::vector{saved.MemoRow, saved.MemoCol, saved.MemoWidth, saved.MemoHeight, saved.FontSize}),
            (std::vector<std::string>{"30", "40", "500", "400", "16"}));
  EXPECT_EQ((std::vector{saved.TranslateRow, saved.TranslateCol, saved.TranslateWidth, saved.TranslateHeight}),
            (std::vector<std::string>{"50", "100", "600", "300"}));
  EXPECT_EQ(saved.Transparency, "30");

  viewer()->close();
  translate->close();
  test::settle();
  w().find<QAction>("Menu_SAVEINI")->trigger();
  core::LOADCONFIG(saved);
  EXPECT_EQ((std::vector{saved.MemoRow, saved.MemoCol, saved.MemoWidth, saved.MemoHeight}),
            (std::vector<std::string>{"0", "0", "1024", "800"}));
  EXPECT_EQ((std::vector{saved.TranslateRow, saved.TranslateCol, saved.TranslateWidth, saved.TranslateHeight}),
            (std::vector<std::string>{"0", "1024", "1024", "800"}));
}

}  // namespace
}  // namespace postkeep::ui
