// The colour setup: the stored numbers, picking a colour (in force at once,
// stored only by Save), typed numbers, the unset colour, a table without a
// record, and the colours back after a restart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "core/core_support.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "editors/sign_editor.h"
#include "editors_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::editors {
namespace {

using test::control;
using test::Desk;

// This is the object name of the setup window. It is used both to open the window and to count its
// visible instances.
constexpr const char* kWindow = "COLOR_SETUP";

// The stored pair, BACKGROUND and FOREGRAUND.
std::vector<int64_t> stored() {
  // Exclusive open, so callers read it only while no setup window holds the table. Record 1 holds
  // the stored pair.
  auto table = xbase::Table::open(std::filesystem::current_path() / "COLOR.DBF", xbase::OpenMode::Exclusive);
  table->goTo(1);
  return {static_cast<int64_t>(table->getNumber("BACKGROUND")), static_cast<int64_t>(table->getNumber("FOREGRAUND"))};
}

// A swatch shows its colour through the Window role of the label's palette.
QColor swatch(QWidget& w, const char* name) { return control<QLabel>(w, name)->palette().color(QPalette::Window); }

QColor qcolor(const core::Rgb& c) { return QColor(c.r, c.g, c.b); }

// Opens the window through the menu item, runs the script inside it, and expects the edit to
// report success.
void colours(Desk& desk, const std::function<void(QWidget&)>& script) {
  EXPECT_TRUE(desk.edit("Menu_COLOR", kWindow, script));
}

// The colour picker answered with this colour (or cancelled).
test::DialogAnswer pickerAnswer(std::optional<QColor> colour) {
  // Handles the dialog named "ColorPicker": with no colour it rejects, otherwise it sets the
  // colour and accepts. The answer's answered counter records each use.
  return test::DialogAnswer("ColorPicker", [colour](QWidget& w) {
    auto* dialog = qobject_cast<QColorDialog*>(&w);
    ASSERT_NE(dialog, nullptr);
    if (!colour) {
      dialog->reject();
      return;
    }
    dialog->setCurrentColor(*colour);
    dialog->accept();
  });
}

TEST(ColourSetup, ShowsTheStoredNumbersInOneWindowHoldingTheTable) {
  Desk desk;
  const std::vector<int64_t> numbers = stored();
  const core::Rgb back = core::settings().BGFONT, text = core::settings().FGFONT;
  colours(desk, [&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Color"));
    EXPECT_EQ(control<QLineEdit>(w, "Text_BACKGROUND")->text(), QString::number(numbers[0]));
    EXPECT_EQ(control<QLineEdit>(w, "Text_FOREGRAUND")->text(), QString::number(numbers[1]));
    EXPECT_EQ(swatch(w, "Label_001"), qcolor(back));
    EXPECT_EQ(swatch(w, "Label_002"), qcolor(text));
    EXPECT_EQ(control<QLabel>(w, "Label_001")->toolTip(), QStringLiteral("press me"));
    for (const char* name : {"BUTTON_001", "BUTTON_002", "BUTTON_OK"})
      EXPECT_NE(control<QPushButton>(w, name), nullptr);
    // This is the unscaled size. The last test shows the same window at 1.5 times that size.
    EXPECT_EQ(w.size(), QSize(330, 100));
    const QPoint centre = w.screen()->availableGeometry().center();
    EXPECT_LE((w.frameGeometry().center() - centre).manhattanLength(), 2);

    // The other process cannot take COLOR.DBF while the window is open, so the window keeps the
    // table held.
    core::test::HeldByOtherProcess other(desk.folder().path() / "COLOR.DBF");
    EXPECT_FALSE(other.holding());
    // Choosing the menu item again while the window is open must not add a second visible window.
    desk.menu("Menu_COLOR");
    ui::test::settle();
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String(kWindow) && top->isVisible()) ++windows;
    EXPECT_EQ(windows, 1);
  });
  // After the window closes, the colour area is empty again and area 1 is selected once more.
  EXPECT_EQ(xbase::workAreas().at(core::kAreaColor), nullptr);
  EXPECT_EQ(xbase::workAreas().selected(), 1);
}

// One way of picking a colour: which colour, the control that opens the picker, the colour chosen
// and the number then shown in the box.
struct PickCase {
  const char* what;
  int which;            // 1 background, 2 text
  const char* control;  // pressed to pick
  QColor colour;
  const char* number;   // shown afterwards
};

// Each number is r + 256·g + 65536·b. Blue (0,0,255) gives 255·65536 = 16711680, and (1,2,3) gives
// 1 + 512 + 196608 = 197121. Both colours are reached once by their button and once by their
// swatch.
const PickCase kPicks[] = {
    {"pure blue background by its button", 1, "BUTTON_001", QColor(0, 0, 255), "16711680"},
    {"red text by its swatch", 2, "Label_002", QColor(255, 0, 0), "255"},
    {"a mixed background by its swatch", 1, "Label_001", QColor(1, 2, 3), "197121"},
    {"white text by its button", 2, "BUTTON_002", QColor(255, 255, 255), "16777215"},
};

TEST(ColourSetup, APickedColourIsInForceAtOnceButOnlySaveStoresIt) {
  for (const PickCase& c : kPicks) {
    SCOPED_TRACE(c.what);
    // Each case uses a new desk and saves the table's bytes first, so it can prove that Escape
    // writes nothing.
    Desk desk;
    const std::string bytes = ui::test::readFile(desk.folder().path() / "COLOR.DBF");
    const core::Rgb before = c.which == 1 ? core::settings().BGFONT : core::settings().FGFONT;
    test::DialogAnswer answer = pickerAnswer(c.colour);
    colours(desk, [&](QWidget& w) {
      QWidget* target = w.findChild<QWidget*>(QString::fromLatin1(c.control));
      ASSERT_NE(target, nullptr);
      // Buttons take a click. The swatch labels only react to a mouse press.
      if (auto* button = qobject_cast<QPushButton*>(target))
        button->click();
      else
        QTest::mouseClick(target, Qt::LeftButton);
      ui::test::settle();
      EXPECT_EQ(answer.answered, 1);
      const char* box = c.which == 1 ? "Text_BACKGROUND" : "Text_FOREGRAUND";
      EXPECT_EQ(control<QLineEdit>(w, box)->text(), QString::fromLatin1(c.number));
      const core::Rgb now = c.which == 1 ? core::settings().BGFONT : core::settings().FGFONT;
      EXPECT_EQ(qcolor(now), c.colour);
      EXPECT_EQ(swatch(w, c.which == 1 ? "Label_001" : "Label_002"), c.colour);
      // Escape closes the window without saving.
      test::keys(w, Qt::Key_Escape);
    });
    // Escape: the table keeps the old numbers, the run keeps the new colour
    // (the grid's reply rows take it); the next start has the old one.
    EXPECT_EQ(ui::test::readFile(desk.folder().path() / "COLOR.DBF"), bytes);
    const core::Rgb kept = c.which == 1 ? core::settings().BGFONT : core::settings().FGFONT;
    EXPECT_EQ(qcolor(kept), c.colour);
    // The colour functions for a "Re:" title already return the picked colour, which shows the
    // pick reached the run's settings.
    EXPECT_EQ(qcolor(c.which == 1 ? core::BGCOLOR("Re: a reply") : core::BFCOLOR("Re: a reply")), c.colour);
    // A restart reloads the colours from the unchanged table, so the colour from before the pick
    // is back.
    desk.restart();
    EXPECT_EQ(c.which == 1 ? core::settings().BGFONT : core::settings().FGFONT, before);
  }
}

// Rejecting the picker leaves the number box, the swatch and the setting unchanged.
TEST(ColourSetup, CancellingThePickerKeepsTheColour) {
  Desk desk;
  const core::Rgb before = core::settings().BGFONT;
  test::DialogAnswer answer = pickerAnswer(std::nullopt);
  colours(desk, [&](QWidget& w) {
    const QString number = control<QLineEdit>(w, "Text_BACKGROUND")->text();
    control<QPushButton>(w, "BUTTON_001")->click();
    ui::test::settle();
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(control<QLineEdit>(w, "Text_BACKGROUND")->text(), number);
    EXPECT_EQ(swatch(w, "Label_001"), qcolor(before));
  });
  EXPECT_EQ(core::settings().BGFONT, before);
}

// Typing changes only the box. The setting and the swatch wait for Save. 255 then reads back as
// Rgb{255, 0, 0}, and it survives a restart.
TEST(ColourSetup, ATypedNumberCountsOnlyWithSaveAndIsBackAfterARestart) {
  Desk desk;
  const core::Rgb before = core::settings().FGFONT;
  colours(desk, [&](QWidget& w) {
    auto* box = control<QLineEdit>(w, "Text_FOREGRAUND");
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("255"));
    EXPECT_EQ(box->text(), QStringLiteral("255"));
    EXPECT_EQ(core::settings().FGFONT, before);
    EXPECT_EQ(swatch(w, "Label_002"), qcolor(before));
    control<QPushButton>(w, "BUTTON_OK")->click();
    ui::test::settle();
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_EQ(core::settings().FGFONT, (core::Rgb{255, 0, 0}));
  EXPECT_EQ(stored()[1], 255);
  desk.restart();
  EXPECT_EQ(core::settings().FGFONT, (core::Rgb{255, 0, 0}));
}

TEST(ColourSetup, WorksFromTheKeyboardAlone) {
  Desk desk;
  test::DialogAnswer answer = pickerAnswer(QColor(0, 0, 255));
  colours(desk, [&](QWidget& w) {
    // Alt+B opens the picker for the background. The chosen blue comes back as 16711680.
    test::keys(w, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(control<QLineEdit>(w, "Text_BACKGROUND")->text(), QStringLiteral("16711680"));
    // Back in the window (the picker has closed), the tab chain: the two
    // buttons, the two numbers, Save.
    QApplication::setActiveWindow(&w);
    QStringList chain{test::focusName()};
    for (int i = 0; i < 5; ++i) {
      test::keys(w, Qt::Key_Tab);
      chain << test::focusName();
    }
    // The chain wraps from Save back to the first button.
    EXPECT_EQ(chain, (QStringList{"BUTTON_001", "BUTTON_002", "Text_BACKGROUND", "Text_FOREGRAUND", "BUTTON_OK",
                                  "BUTTON_001"}));
    // Alt+S saves and closes the window, so the stored background becomes the picked number.
    test::keys(w, Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_EQ(stored()[0], 16711680);
}

TEST(ColourSetup, TheNumberBoxesTakeNineCharactersOfANumber) {
  Desk desk;
  colours(desk, [&](QWidget& w) {
    auto* box = control<QLineEdit>(w, "Text_BACKGROUND");
    const struct {
      const char* typed;
      const char* kept;
    } cases[] = {{"1234567890", "123456789"}, {"-1", "-1"}, {"12ab3", "123"}, {"--5", "-5"}};
    for (const auto& c : cases) {
      box->clear();
      QTest::keyClicks(box, QString::fromLatin1(c.typed));
      EXPECT_EQ(box->text(), QString::fromLatin1(c.kept)) << c.typed;
    }
  });
}

TEST(ColourSetup, TheUnsetColourIsDrawnInTheDefaultColours) {
  Desk desk;
  colours(desk, [&](QWidget& w) {
    // Setting both boxes to -1 and saving stores the unset colour, which reads back as unset after
    // a restart.
    for (const char* name : {"Text_BACKGROUND", "Text_FOREGRAUND"}) control<QLineEdit>(w, name)->setText("-1");
    control<QPushButton>(w, "BUTTON_OK")->click();
  });
  EXPECT_EQ(stored(), (std::vector<int64_t>{-1, -1}));
  desk.restart();
  EXPECT_TRUE(core::settings().BGFONT.unset());
  EXPECT_TRUE(core::settings().FGFONT.unset());
  colours(desk, [&](QWidget& w) {
    // Unset swatches fall back to the application palette's Window and WindowText colours.
    EXPECT_EQ(swatch(w, "Label_001"), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(swatch(w, "Label_002"), QApplication::palette().color(QPalette::WindowText));
  });
  // The editors' lists draw their rows in the list's own colours.
  EXPECT_TRUE(desk.edit("Menu_HTMLSIGN", "EDIT_HTMLSIGN", [&](QWidget& w) {
    QTableView* list = control<QTableView>(w, "Browse_1");
    const QModelIndex first = list->model()->index(0, 0);
    // With unset colours, the list returns no colour role data, so the view paints its rows in its
    // own colours.
    EXPECT_FALSE(list->model()->data(first, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(list->model()->data(first, Qt::ForegroundRole).isValid());
  }));
}

// The picker is answered while the editor is still open, so the new background must reach the
// editor's list without reopening it.
TEST(ColourSetup, APickReachesAnOpenEditorsListAtOnce) {
  Desk desk;
  test::DialogAnswer answer = pickerAnswer(QColor(0, 128, 0));
  EXPECT_TRUE(desk.edit("Menu_HTMLSIGN", "EDIT_HTMLSIGN", [&](QWidget& editor) {
    QTableView* list = control<QTableView>(editor, "Browse_1");
    colours(desk, [&](QWidget& w) {
      control<QPushButton>(w, "BUTTON_001")->click();
      ui::test::settle();
    });
    EXPECT_EQ(test::rowColours(list, 0, 0).background, QColor(0, 128, 0));
  }));
}

// Counts the paintings of a widget.
class Paints : public QObject {
 public:
  // Watches the given widget from construction, so only the paints that follow are counted.
  explicit Paints(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  // Returning false lets each event go on, so counting does not stop any painting.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

TEST(ColourSetup, APickRepaintsTheGridsRepliesAtOnce) {
  Desk desk;
  ui::test::appendPosts(ui::test::samplePosts(8));
  desk.window().DOBROWSEREFRESH();
  ui::test::settle();
  QTableView* grid = desk.window().browse();
  int reply = -1;
  // Finds the first row whose column 1 starts with "Re:". Those rows take the picked colours.
  for (int row = 0; row < grid->model()->rowCount() && reply < 0; ++row)
    if (grid->model()->index(row, 1).data().toString().startsWith(QStringLiteral("Re:"))) reply = row;
  ASSERT_GE(reply, 0);
  test::DialogAnswer answer = pickerAnswer(QColor(0, 0, 255));
  colours(desk, [&](QWidget& w) {
    // The paint counter is created just before the click, so a count above zero shows the viewport
    // repainted after the pick.
    Paints paints(grid->viewport());
    control<QPushButton>(w, "BUTTON_001")->click();
    ui::test::settle();
    EXPECT_GT(paints.count, 0);
    EXPECT_EQ(grid->model()->index(reply, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 0, 255));
  });
}

TEST(ColourSetup, ATableWithoutARecordShowsZeroAndSaveChangesNothing) {
  Desk desk;
  // The colour table is left without a record.
  test::emptyTable("COLOR.DBF");
  const std::string bytes = ui::test::readFile(desk.folder().path() / "COLOR.DBF");
  const core::Rgb before = core::settings().BGFONT;
  colours(desk, [&](QWidget& w) {
    // With no record, both boxes show 0.
    EXPECT_EQ(control<QLineEdit>(w, "Text_BACKGROUND")->text(), QStringLiteral("0"));
    EXPECT_EQ(control<QLineEdit>(w, "Text_FOREGRAUND")->text(), QStringLiteral("0"));
    control<QLineEdit>(w, "Text_BACKGROUND")->setText("255");
    control<QPushButton>(w, "BUTTON_OK")->click();
    ui::test::settle();
    EXPECT_FALSE(w.isVisible());
  });
  // Save leaves the table's bytes and the background setting as they were.
  EXPECT_EQ(ui::test::readFile(desk.folder().path() / "COLOR.DBF"), bytes);
  EXPECT_EQ(core::settings().BGFONT, before);
}

TEST(ColourSetup, OpensScaledByTheMainWindowsFactorsWithoutTheTenthLess) {
  Desk desk;
  desk.window().resize(1200, 900);
  ui::test::settle();
  colours(desk, [&](QWidget& w) {
    // A 1200×900 main window scales the window 1.5 times: 330·1.5 = 495 and 100·1.5 = 150.
    EXPECT_EQ(w.size(), QSize(495, 150));
    EXPECT_EQ(control<QPushButton>(w, "BUTTON_OK")->geometry(), QRect(360, 15, 96, 84));
  });
}

}  // namespace
}  // namespace postkeep::editors
