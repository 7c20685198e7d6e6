/*
 * Checks the main window as it is built and as it behaves: each test makes a ProgramFolder, starts
 * it, opens the window through OpenWindow (with true as second argument when /T is given) and then
 * finds widgets, actions and menus by object name. designGeometry reads the layout table's design
 * rectangles for the "FORUM" window, keyed by control names in upper case, and the geometry tests
 * compare them with the live widgets. Message boxes are collected by BoxWatcher and test::settle
 * runs pending events before anything is read, so checks see the state after queued work.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QScreen>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

#include "core/config_ini.h"
#include "core/settings.h"
#include "ui/hooks.h"
#include "ui/icons.h"
#include "ui/layout_scaling.h"
#include "ui_support.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::OpenWindow;
using test::ProgramFolder;

// The central widget's direct children in the order findChildren returns them; the first test
// compares against this order and the geometry tests iterate it, so a control added to the window
// must be added here at its place.
const char* const kControls[] = {
    "ProgressBar_1", "Browse_Main",   "Combo_PhpBB", "RadioGroup_1", "Button_Link",   "Text_LINK",
    "Label_TREADNO", "Text_TREADNO",  "Label_FORUM", "Text_NOOFMSG", "Label_LIKE",    "Text_LIKE",
    "SEEK_KEYWORD",  "SEEK_AUTHOR",   "SHOW_CODE",   "Label_TDATE",  "Text_TDATE",    "Label_TTIME",
    "Text_TTIME",    "Label_LINES",   "Text_CODLINES", "Label_TOPIC", "Text_TOPIC",  "Label_AUTHOR",
    "Text_AUTHOR",   "Label_1INFO",   "Text_1INFO",  "Label_2INFO",  "Text_2INFO",    "RichEdit_Body"};

// The design geometry of every control as recorded by the layout.
std::map<QString, QRect> designGeometry() {
  std::map<QString, QRect> out;
  // Only the "FORUM" window's records are kept; the keys are the control names as the layout table
  // holds them, which the tests address in upper case, such as "BROWSE_MAIN".
  for (const LayoutRecord& r : layoutTable())
    if (r.window == QLatin1String("FORUM")) out[r.control] = QRect(r.col, r.row, r.width, r.height);
  return out;
}

QStringList entries(QMenu* menu) {
  QStringList out;
  // A separator becomes "-", so a menu's whole shape, separators included, is compared as a single
  // list.
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

TEST(MainWindow, ControlsAreNamedInDesignOrderAndTheWindowCarriesTheTitle) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  EXPECT_EQ(w->objectName(), QStringLiteral("FORUM"));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Postkeep v0.4.4"));
  QWidget* canvas = w->centralWidget();
  QStringList order;
  // FindDirectChildrenOnly keeps the radio buttons inside RadioGroup_1 out of this list.
  for (QWidget* c : canvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) order << c->objectName();
  QStringList expected;
  for (const char* name : kControls) expected << QString::fromLatin1(name);
  EXPECT_EQ(order, expected);
  for (const char* name : kControls) {
    QWidget* c = w.find<QWidget>(name);
    ASSERT_NE(c, nullptr) << name;
    // Each control's accessible name must equal its object name.
    EXPECT_EQ(c->accessibleName(), QString::fromLatin1(name));
  }
  QStringList radios;
  for (QRadioButton* r : w.find<QWidget>("RadioGroup_1")->findChildren<QRadioButton*>()) radios << r->text();
  EXPECT_EQ(radios, (QStringList{"&No Filter", "C &or A", "&Code", "&Attachment"}));
  // At start the progress bar is hidden.
  EXPECT_FALSE(w.find<QProgressBar>("ProgressBar_1")->isVisible());
  EXPECT_EQ(w.find<QPushButton>("Button_Link")->toolTip(), QStringLiteral("open URL Link"));
  EXPECT_EQ(w.find<QLabel>("SEEK_KEYWORD")->text(), QStringLiteral("no Kewword"));
  EXPECT_EQ(w.find<QLineEdit>("Text_LINK")->maxLength(), 250);
  EXPECT_EQ(w.find<QTableView>("Browse_Main")->model()->headerData(1, Qt::Horizontal).toString(),
            QStringLiteral("Topic"));
}

TEST(MainWindow, MenusAndTheStatusBar) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  QStringList menus;
  for (QAction* a : w->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&Menu", "&Database", "&About"}));
  EXPECT_EQ(entries(w.find<QMenu>("Menu_Menu")), (QStringList{"&Save CONFIG.INI", "-", "E&xit"}));
  EXPECT_EQ(entries(w.find<QMenu>("Menu_Database")),
            (QStringList{"&phpBB", "-", "&HTML Sign", "-", "&Autor", "-", "&Color", "-"}));
  EXPECT_EQ(entries(w.find<QMenu>("Menu_About")), (QStringList{"&IP Info", "-", "&Mail to author..."}));
  // Every non-separator action whose name starts with "Menu_" must carry an icon.
  for (QAction* a : w->findChildren<QAction*>())
    if (!a->isSeparator() && a->objectName().startsWith(QLatin1String("Menu_"))) {
      EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }

  EXPECT_EQ(w.find<QLabel>("StatusBar_Date")->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(w.find<QLabel>("StatusBar_Date")->width(), 100);
  EXPECT_EQ(w.find<QLabel>("StatusBar_Icon")->width(), 24);
  QLabel* clock = w.find<QLabel>("StatusBar_Clock");
  const QString before = clock->text();
  // The clock must change its text within 2500 ms, so it ticks at least once in that span.
  EXPECT_TRUE(QTest::qWaitFor([&] { return clock->text() != before; }, 2500));
}

// Without /T the context menu has fourteen entries; with it three, and a
// toolbar of fifteen buttons, five of them blank, each as wide as the saved
// window width divided by 14.
TEST(MainWindow, ContextMenuAndToolbarDependOnTheSwitch) {
  ProgramFolder folder;
  {
    OpenWindow w(folder.start());
    QMenu* menu = w.find<QMenu>("ContextMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(menu),
              (QStringList{"&next Forum                   ", "-", "&Download                                    (F7)",
                           "-", "&re-new this Thread", "re-new ALL C&ODE of Forum", "-", "clean &all from HTML", "-",
                           "SET &Filter                             (CTRL+F)", "-", "&Copy Select to Clipboard", "-",
                           "&Translate MEMO"}));
    EXPECT_EQ(w.find<QToolBar>("ToolBar_1"), nullptr);
  }
  // Button widths come from the saved width divided by 14, truncated: 1024 / 14 = 73.14 gives 73,
  // and 700 / 14 = 50.
  for (const auto& [width, buttonWidth] : {std::pair{"1024", 73}, std::pair{"700", 50}}) {
    // The switch is given as "/t" here and "/T" in the other tests, and both produce the toolbar.
    core::StartResult started = folder.start({"/t"});
    started.ini.Width = width;
    OpenWindow w(started, true);
    EXPECT_EQ(entries(w.find<QMenu>("ContextMenu")),
              (QStringList{"&Copy Select to Clipboard", "-", "&Translate MEMO"}));
    QToolBar* bar = w.find<QToolBar>("ToolBar_1");
    ASSERT_NE(bar, nullptr);
    QStringList names;
    int blank = 0;
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
      if (!b->objectName().startsWith(QLatin1String("MY"))) continue;  // the toolbar's own extension button
      names << b->objectName();
      EXPECT_EQ(b->width(), buttonWidth);
      EXPECT_EQ(b->height(), 50);
      if (b->icon().isNull()) ++blank;
    }
    // The fifteen buttons in toolbar order; the five MYDUMMY buttons are the blank ones counted
    // below.
    EXPECT_EQ(names, (QStringList{"MYEXIT", "MYDUMMY1", "MYPHPBB", "MYGO", "MYRELOAD", "MYALLCODE", "MYDUMMY2",
                                  "MYCLEAN32", "MYDUMMY3", "MYFILTER", "MYDUMMY4", "MYCLIPBOARD", "MYTRANSLATE",
                                  "MYDUMMY5", "MYABOUT"}));
    EXPECT_EQ(blank, 5);
    EXPECT_EQ(bar->findChild<QToolButton*>(QStringLiteral("MYGO"))->toolTip(),
              QStringLiteral("F7 Download new Message"));
  }
}

// Every control but the progress bar sits 26 pixels lower with /T (the link
// button 28), and the body box is 26 pixels shorter.
TEST(MainWindow, ToolbarSwitchMovesTheControlsDown) {
  ProgramFolder folder;
  std::map<QString, QRect> plain, withBar;
  {
    // Each window is closed at the end of its block before the next opens, and its layout records
    // are read while it is still open.
    OpenWindow w(folder.start());
    plain = designGeometry();
  }
  {
    OpenWindow w(folder.start({"/T"}), true);
    withBar = designGeometry();
  }
  ASSERT_EQ(plain.size(), std::size(kControls));
  ASSERT_EQ(withBar.size(), plain.size());
  for (const auto& [name, rect] : plain) {
    SCOPED_TRACE(name.toStdString());
    const QRect other = withBar[name];
    // Shift by default 26; the progress bar does not move and the link button moves 28.
    int shift = 26;
    if (name == QLatin1String("PROGRESSBAR_1")) shift = 0;
    if (name == QLatin1String("BUTTON_LINK")) shift = 28;
    EXPECT_EQ(other.y() - rect.y(), shift);
    EXPECT_EQ(other.x(), rect.x());
    // Only the body box shrinks, by 26, so its bottom stays put: without /T it ends at 300 + 240 =
    // 540, with /T it starts at 326 and is 214 high, ending at 540 as well.
    EXPECT_EQ(other.height() - rect.height(), name == QLatin1String("RICHEDIT_BODY") ? -26 : 0);
  }
  EXPECT_EQ(plain[QStringLiteral("BROWSE_MAIN")], QRect(370, 10, 404, 284));
  EXPECT_EQ(plain[QStringLiteral("RICHEDIT_BODY")], QRect(10, 300, 764, 240));
}

// Controls keep their proportions at any size: each one is its design
// rectangle times the canvas factors (with /T the toolbar takes the design's
// top 26 rows), fonts by the smaller factor, no two overlap, and the zoom
// factors of the dialogs are the window size over 800 x 600.
TEST(MainWindow, ResizingKeepsEveryControlInProportion) {
  ProgramFolder folder;
  for (const bool toolbar : {false, true}) {
    SCOPED_TRACE(toolbar ? "/T" : "without /T");
    OpenWindow w(folder.start(toolbar ? std::vector<std::string>{"/T"} : std::vector<std::string>{}), toolbar);
    // With /T the toolbar takes the design's top 26 rows, so the canvas maps design rows from 26
    // downwards.
    const int offset = toolbar ? 26 : 0;
    const std::map<QString, QRect> design = designGeometry();
    QWidget* canvas = w->centralWidget();
    for (const QSize size : {QSize(800, 600), QSize(1200, 600), QSize(1024, 800), QSize(640, 900)}) {
      SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
      w->resize(size);
      test::settle();
      ASSERT_EQ(w->size(), size);
      // The dialogs' zoom is the window size over 800 x 600, e.g. 1200 x 600 gives 1.5
      // horizontally and 1.0 vertically.
      const ZoomFactors zoom = GETZOOMFACTOR();
      EXPECT_DOUBLE_EQ(zoom.horizontal, size.width() / 800.0);
      EXPECT_DOUBLE_EQ(zoom.vertical, size.height() / 600.0);
      const double h = canvas->width() / 800.0;
      // The vertical factor divides by the design canvas height less the toolbar rows, since those
      // rows are no longer part of the canvas.
      const double v = canvas->height() / static_cast<double>(kDesignCanvasHeight - offset);
      for (const char* name : kControls) {
        QWidget* c = w.find<QWidget>(name);
        const QRect d = design.at(QString::fromLatin1(name).toUpper());
        // A design row at or below the offset moves up by it; a row above the offset is kept as it
        // stands.
        const int row = d.y() >= offset ? d.y() - offset : d.y();
        // Positions allow 1 pixel for rounding, sizes 1.5 since both edges of a control are
        // rounded.
        EXPECT_NEAR(c->x(), d.x() * h, 1) << name;
        EXPECT_NEAR(c->y(), row * v, 1) << name;
        EXPECT_NEAR(c->height(), d.height() * v, 1.5) << name;
        if (std::string_view(name) != "RadioGroup_1") {  // widened to its buttons
          EXPECT_NEAR(c->width(), d.width() * h, 1.5) << name;
        }
        if (std::string_view(name) != "ProgressBar_1" && std::string_view(name) != "RadioGroup_1") {
          // Fonts scale 11 points by the smaller factor, e.g. factors 1.5 and 1.0 keep 11 points.
          EXPECT_NEAR(c->font().pointSizeF(), 11 * std::min(h, v), 0.01) << name;
        }
        EXPECT_TRUE(canvas->rect().contains(c->geometry())) << name;
        for (const char* other : kControls)
          if (std::string_view(name) < std::string_view(other)) {
            EXPECT_FALSE(c->geometry().intersects(w.find<QWidget>(other)->geometry())) << name << " " << other;
          }
      }
      // The radio buttons are 87 x factor apart, each caption in full, the
      // group's font no larger than the others'.
      QWidget* group = w.find<QWidget>("RadioGroup_1");
      const auto buttons = group->findChildren<QRadioButton*>();
      ASSERT_EQ(buttons.size(), 4);
      // The spacing between the last two buttons is the design's 87 pixels times the horizontal
      // factor.
      EXPECT_NEAR(buttons[3]->x() - buttons[2]->x(), 87 * h, 1);
      EXPECT_LE(group->font().pointSizeF(), 11 * std::min(h, v) + 0.01);
      for (QRadioButton* b : buttons) {
        // No button narrower than its size hint, so each caption shows in full.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        EXPECT_TRUE(group->rect().contains(b->geometry()));
      }
    }
  }
}

// Every picture the windows name is drawn, in colour and, disabled, in grey.
TEST(MainWindow, EveryNamedPictureIsDrawn) {
  for (const char* name : {"KESTREL", "MYSAVE", "MYEXIT", "MYPHPBB", "MYHTML", "MYUSER", "MYCOLOR", "MYINFO32",
                           "MYEMAIL32", "MYGO", "MYRELOAD", "MYALLCODE", "MYCLEAN32", "MYFILTER", "MYCLIP",
                           "MYNETWORK", "MYSTOP", "MYFOLDER", "MYNEW", "MYDEL", "ICOGO", "ICOERROR", "ICORELOAD",
                           "ICOREDO", "ICOCLEAN"}) {
    SCOPED_TRACE(name);
    // Each picture is drawn at 32 pixels and inspected pixel by pixel.
    const QImage picture = icon(QString::fromLatin1(name)).pixmap(32).toImage();
    ASSERT_FALSE(picture.isNull());
    int opaque = 0, coloured = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.alpha() > 200) ++opaque;
        // A pixel counts as opaque with alpha above 200 and as coloured if also more saturated
        // than 60, so an empty or grey picture fails.
        if (c.alpha() > 200 && c.saturation() > 60) ++coloured;
      }
    EXPECT_GT(opaque, 100);
    EXPECT_GT(coloured, 20);
    const QImage grey = icon(QString::fromLatin1(name)).pixmap(32, QIcon::Disabled).toImage();
    int tinted = 0;
    for (int y = 0; y < grey.height(); ++y)
      for (int x = 0; x < grey.width(); ++x)
        if (grey.pixelColor(x, y).saturation() >= 10) ++tinted;
    // The disabled variant may have no pixel saturated 10 or more, i.e. it must be grey.
    EXPECT_EQ(tinted, 0);
  }
  // A name with no picture gives a null icon.
  EXPECT_TRUE(icon(QStringLiteral("NOSUCHPICTURE")).isNull());
}

TEST(MainWindow, StatusLineIconKeywords) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  QLabel* text = w.find<QLabel>("StatusBar_Text");
  QLabel* icon = w.find<QLabel>("StatusBar_Icon");
  struct Step {
    const char* text;
    const char* keyword;
    const char* icon;  // expected icon after the call
  };
  // Keywords that name no picture ("TEXT", "WHATEVER") leave the previous icon; "ICORELOADED"
  // shows ICORELOAD and "ICONONE" clears the icon.
  const Step steps[] = {
      {"start", "ICOGO", "ICOGO"},          {"only text", "TEXT", "ICOGO"},
      {"other word", "WHATEVER", "ICOGO"},  {"fail", "ICOERROR", "ICOERROR"},
      {"longer word", "ICORELOADED", "ICORELOAD"}, {"code", "ICOREDO", "ICOREDO"},
      {"clean", "ICOCLEAN", "ICOCLEAN"},    {"", "ICONONE", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keyword);
    core::SAYBARTEXT(s.text, s.keyword);
    EXPECT_EQ(text->text(), QString::fromLatin1(s.text));
    EXPECT_EQ(icon->property("iconName").toString(), QString::fromLatin1(s.icon));
    // The label has a pixmap exactly when an icon name is expected.
    EXPECT_EQ(icon->pixmap().isNull(), *s.icon == 0);
  }
  // Called with only the text, the icon is cleared.
  core::SAYBARTEXT("default keyword");
  EXPECT_EQ(text->text(), QStringLiteral("default keyword"));
  EXPECT_TRUE(icon->pixmap().isNull());
}

// SAYBARTEXT lets pending events run: a click queued before it is served.
TEST(MainWindow, StatusLinePumpsEvents) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  bool served = false;
  // The zero-delay timer is only served if SAYBARTEXT runs pending events before returning.
  QTimer::singleShot(0, [&served] { served = true; });
  core::SAYBARTEXT("working");
  EXPECT_TRUE(served);
}

// Entries whose windows are built elsewhere show the "not available yet"
// box until their hook is replaced; a replaced hook is called instead.
TEST(MainWindow, LaterWindowsGoThroughTheHooks) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  BoxWatcher boxes;
  struct Entry {
    const char* what;
    std::function<void()> use;
    const char* box;
  };
  // Each entry shows the box of its default hook, and exactly one box per use.
  const Entry entries[] = {
      {"F7", [&] { w.key(Qt::Key_F7); }, "The range download is not available yet."},
      {"Ctrl+F", [&] { w.key(Qt::Key_F, Qt::ControlModifier); },
       "The filter dialog is not available yet."},
      {"F5", [&] { w.key(Qt::Key_F5); }, "The code viewer is not available yet."},
      {"SEEK_AUTHOR", [&] { QTest::mouseClick(w.find<QWidget>("SEEK_AUTHOR"), Qt::LeftButton); },
       "The filter dialog is not available yet."},
      {"&Color", [&] { w.find<QAction>("Menu_COLOR")->trigger(); }, "The colour dialog is not available yet."},
      {"&phpBB", [&] { w.find<QAction>("Menu_PHPBB")->trigger(); }, "The forum list editor is not available yet."},
      {"&IP Info", [&] { w.find<QAction>("Menu_IPINFO")->trigger(); }, "The IP information is not available yet."},
      {"&Translate MEMO", [&] { w.find<QAction>("Context_TRANSLATE")->trigger(); },
       "The translation is not available yet."},
      {"re-new ALL CODE", [&] { w.find<QAction>("Context_ALLCODE")->trigger(); },
       "Renewing all code of the forum is not available yet."},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.what);
    boxes.boxes.clear();
    e.use();
    test::settle();
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromLatin1(e.box)});
  }

  int focus = 0;
  // A replaced filter hook gets a focus value instead of a box: 2 from the author seek label, 1
  // from Ctrl+F.
  hooks().filterDialog = [&focus](MainWindow&, int f) { focus = f; };
  boxes.boxes.clear();
  QTest::mouseClick(w.find<QWidget>("SEEK_AUTHOR"), Qt::LeftButton);
  EXPECT_EQ(focus, 2);
  w.key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(focus, 1);
  EXPECT_TRUE(boxes.boxes.empty());
}

// Tab walks through the controls in design order and comes back to the grid.
TEST(MainWindow, TabReachesEveryControl) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  w.find<QWidget>("Browse_Main")->setFocus();
  QStringList visited;
  // Seventeen presses cover the fifteen focusable controls, then the grid and the selector again,
  // proving the order wraps.
  for (int i = 0; i < 17; ++i) {
    w.key(Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  // Only the first radio button takes focus from the group, and labels are skipped.
  EXPECT_EQ(visited, (QStringList{"Combo_PhpBB", "RadioGroup_1_1", "Button_Link", "Text_LINK", "Text_TREADNO",
                                  "Text_NOOFMSG", "Text_LIKE", "Text_TDATE", "Text_TTIME", "Text_CODLINES",
                                  "Text_TOPIC", "Text_AUTHOR", "Text_1INFO", "Text_2INFO", "RichEdit_Body",
                                  "Browse_Main", "Combo_PhpBB"}));
  // Leaving the forum selector any other way returns to the grid.
  w.find<QWidget>("Text_TOPIC")->setFocus(Qt::MouseFocusReason);
  // Settling lets the selector's focus handling send focus back to the grid before it is read.
  test::settle();
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Browse_Main"));
}

// The window opens at the saved size; Row 0 and Col 0 centre it, anything
// else places it there; "&Save CONFIG.INI" writes the window's place and size
// and the current forum.
TEST(MainWindow, SavedPlaceAndSizeAndSavingThem) {
  ProgramFolder folder;
  struct Case {
    const char *row, *col;
    bool centred;
  };
  for (const Case& c : {Case{"0", "0", true}, Case{"0", "5", false}, Case{"40", "30", false}}) {
    SCOPED_TRACE(std::string(c.row) + "," + c.col);
    core::StartResult started = folder.start();
    started.ini.Width = "420";
    started.ini.Height = "380";
    started.ini.Row = c.row;
    started.ini.Col = c.col;
    OpenWindow w(started);
    EXPECT_EQ(w->size(), QSize(420, 380));
    const QRect frame = w->frameGeometry();
    // Only Row 0 together with Col 0 centres the window; "0","5" places it at x 5, y 0.
    if (c.centred) {
      EXPECT_EQ(frame.center(), w->screen()->availableGeometry().center());
    } else {
      EXPECT_EQ(frame.topLeft(), QPoint(std::stoi(c.col), std::stoi(c.row)));
    }
  }
  core::StartResult started = folder.start();
  OpenWindow w(started);
  w->resize(900, 650);
  w->move(30, 40);
  test::settle();
  w.find<QAction>("Menu_SAVEINI")->trigger();
  core::IniValues saved;
  core::LOADCONFIG(saved);
  EXPECT_EQ(saved.Width, "900");
  EXPECT_EQ(saved.Height, "650");
  // Col is saved from the frame's x and Row from its y, so the title bar is included.
  EXPECT_EQ(saved.Col, std::to_string(w->frameGeometry().x()));
  EXPECT_EQ(saved.Row, std::to_string(w->frameGeometry().y()));
  EXPECT_EQ(saved.Forum, "HMG Forum");  // CWORKPHPBB, read back without its trailing blanks
  // A prefix test, since the stored name keeps its padding blanks.
  EXPECT_EQ(core::settings().CWORKPHPBB.rfind("HMG Forum", 0), 0u);
  EXPECT_EQ(saved.MemoWidth, started.ini.MemoWidth);  // no code viewer open: the values read at start
}

// F9 focuses the forum selector and drops its list down.
TEST(MainWindow, F9OpensTheForumList) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  w.key(Qt::Key_F9);
  auto* combo = w.find<QComboBox>("Combo_PhpBB");
  EXPECT_TRUE(combo->view()->isVisible());
  combo->hidePopup();
  test::settle();
  // Closing the list hands focus back to the grid.
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Browse_Main"));
}

TEST(MainWindow, HotKeysHelpAndEscape) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  BoxWatcher boxes;
  w.key(Qt::Key_F1);
  test::settle();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text,
            QStringLiteral("F1 This Help\nF5 Window for CODE\nF7 Download new Message\nF9 Focus Combobox and open\n\n"
                           "CTRL+F Set FILTER\n"));
  w.key(Qt::Key_Escape);
  test::settle();
  // Escape does not close the main window.
  EXPECT_TRUE(w->isVisible());
  QStringList keys;
  for (QShortcut* s : w->findChildren<QShortcut*>()) keys << s->key().toString();
  // Sorted so the eight shortcuts compare regardless of creation order.
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"Ctrl+F", "Ctrl+U", "Esc", "F1", "F11", "F5", "F7", "F9"}));
}

}  // namespace
}  // namespace postkeep::ui
