// The table editor as the three editors have it: opening from the menu, one
// window of its kind, the table held while open, New, Save and Delete,
// Escape, the text boxes' byte widths, an empty table and the scaling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <filesystem>

#include "core/core_support.h"
#include "core/settings.h"
#include "editors/controls.h"
#include "editors_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::editors {
namespace {

using test::control;
using test::press;
using test::Desk;
using test::TableRow;

struct Box {
  const char* name;
  const char* field;
  int width;  // bytes
};

struct EditorCase {
  const char* menu;
  const char* window;
  const char* title;
  const char* file;
  int area;
  std::vector<Box> boxes;  // in the order of the tab chain
  std::vector<const char*> headers;
  std::vector<std::vector<std::string>> seed;  // records added before the test
};

const EditorCase kEditors[] = {
    {"Menu_PHPBB",
     "EDIT_PHPBB",
     "FORUMDIR",
     "FORUMDIR.DBF",
     99,
     {{"Text_FORUMNAME", "FORUMNAME", 40},
      {"Text_SIGN", "THREADSIGN", 10},
      {"Text_LOCALPATH", "LOCALPATH", 80},
      {"Text_FORUMURL", "FORUMURL", 250}},
     {"Name", "Path", "URL"},
     {}},
    {"Menu_HTMLSIGN",
     "EDIT_HTMLSIGN",
     "HTMLSIGN",
     "HTMLSIGN.DBF",
     98,
     {{"Text_HTMLSIGN", "HTMLSIGN", 80}, {"Text_CHANGETO", "CHANGETO", 40}},
     {"HTML", "change to"},
     {}},
    {"Menu_AUTOR",
     "EDIT_USER",
     "NOTUSER",
     "NOTUSER.DBF",
     97,
     {{"Text_PHPFORUM", "PHPFORUM", 40}, {"Text_USERNAME", "USERNAME", 40}},
     {"Forum", "User"},
     {{"HMG Forum", "troll"}, {"FiveWin", "spammer"}, {"HMG Forum", "bot"}}},
};

void PrintTo(const EditorCase& c, std::ostream* out) { *out << c.window; }

class TableEditorTest : public ::testing::TestWithParam<EditorCase> {
 protected:
  // Each test gets a fresh Desk. The seed rows are appended after it is built, in the fields' box
  // order, so each seed value lands in the field of the box at the same position.
  void SetUp() override {
    desk_ = std::make_unique<Desk>();
    if (!GetParam().seed.empty()) test::appendRows(GetParam().file, fields(), GetParam().seed);
  }
  void TearDown() override { desk_.reset(); }

  // The fields in tab-chain order, so the values from rows() line up one to one with shown(w) and
  // with seed rows.
  std::vector<const char*> fields() const {
    std::vector<const char*> f;
    for (const Box& b : GetParam().boxes) f.push_back(b.field);
    return f;
  }
  std::vector<TableRow> rows() const { return test::tableRows(GetParam().file, fields()); }
  // The table's file in the desk's folder. It is used both for the locking checks and for
  // byte-for-byte comparisons of the file.
  std::filesystem::path file() const { return desk_->folder().path() / GetParam().file; }
  // Opens the editor from its menu entry and runs the script while it is open.
  void edit(const std::function<void(QWidget&)>& script) {
    EXPECT_TRUE(desk_->edit(GetParam().menu, GetParam().window, script));
  }
  FieldBox* box(QWidget& w, size_t i) { return control<FieldBox>(w, GetParam().boxes[i].name); }
  QTableView* list(QWidget& w) { return control<QTableView>(w, "Browse_1"); }
  // The texts the boxes show.
  std::vector<std::string> shown(QWidget& w) {
    std::vector<std::string> out;
    for (size_t i = 0; i < GetParam().boxes.size(); ++i) out.push_back(box(w, i)->text().toStdString());
    return out;
  }

  std::unique_ptr<Desk> desk_;
};

// Only opening and closing the editor: the table must end up byte-for-byte the same rows and be
// free again.
TEST_P(TableEditorTest, OpensOnTheFirstRecordAndHoldsItsTableWhileOpen) {
  const EditorCase& c = GetParam();
  const std::vector<TableRow> before = rows();
  // The row checks below read before[0] and before[1], and the first test needs three rows to show
  // a real list.
  ASSERT_GE(before.size(), 3u);
  edit([&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), QString::fromLatin1(c.title));
    EXPECT_EQ(shown(w), before[0].values);
    // The width the box reports must equal the field's width in bytes from kEditors.
    for (size_t i = 0; i < c.boxes.size(); ++i) EXPECT_EQ(box(w, i)->width(), c.boxes[i].width) << c.boxes[i].name;
    QTableView* l = list(w);
    EXPECT_EQ(l->model()->rowCount(), static_cast<int>(before.size()));
    EXPECT_EQ(l->currentIndex().row(), 0);
    // The column counter in the init-statement pairs header i with column i of the model.
    for (int column = 0; const char* header : c.headers)
      EXPECT_EQ(l->model()->headerData(column++, Qt::Horizontal).toString(), QString::fromLatin1(header));
    for (const char* button : {"Button_New", "Button_Save", "Button_Del"})
      EXPECT_NE(control<QToolButton>(w, button), nullptr);
    EXPECT_EQ(test::focusName(), "Browse_1");
    // Nominal 800 x 220 by the main window's factors (1) and 0.9, centred.
    EXPECT_EQ(w.size(), QSize(720, 198));
    const QPoint centre = w.screen()->availableGeometry().center();
    // Two pixels of slack allow for the rounding of odd frame sizes when the window is centred.
    EXPECT_LE((w.frameGeometry().center() - centre).manhattanLength(), 2);

    // The table is the editor's alone; the program works on in work area 1.
    core::test::HeldByOtherProcess other(file());
    EXPECT_FALSE(other.holding());
    EXPECT_EQ(xbase::workAreas().selected(), 1);
    EXPECT_NE(xbase::workAreas().at(c.area), nullptr);

    // The menu entry again: no second window, the list gets the focus.
    box(w, 0)->setFocus();
    desk_->menu(c.menu);
    ui::test::settle();
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String(c.window) && top->isVisible()) ++windows;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(test::focusName(), "Browse_1");
  });
  // On close, the editor's work area is emptied, area 1 stays selected, marked records are hidden
  // again, and the file can be held by others once more.
  EXPECT_EQ(xbase::workAreas().at(c.area), nullptr);
  EXPECT_EQ(xbase::workAreas().selected(), 1);
  EXPECT_TRUE(xbase::hideDeleted());
  {
    core::test::HeldByOtherProcess other(file());
    EXPECT_TRUE(other.holding());
  }
  EXPECT_EQ(rows(), before);
}

TEST_P(TableEditorTest, NewSaveAndDeleteAsTheButtonsSay) {
  const EditorCase& c = GetParam();
  const std::vector<TableRow> before = rows();
  const core::Rgb back = core::settings().BGFONT, text = core::settings().FGFONT;
  edit([&](QWidget& w) {
    QTableView* l = list(w);
    l->setFocus();
    // Down moves from row 0 to row 1, so the boxes now show the second record.
    test::keys(w, Qt::Key_Down);
    EXPECT_EQ(shown(w), before[1].values);

    // New keeps the boxes; Save right after it copies the record shown.
    press(w, "Button_New");
    EXPECT_EQ(test::focusName(), QString::fromLatin1(c.boxes[0].name));
    EXPECT_EQ(shown(w), before[1].values);
    // Save after New appends a copy of row 1 as the new last row. With three rows before, the
    // count becomes 4 and the current row becomes index 3.
    press(w, "Button_Save");
    const int last = static_cast<int>(before.size());
    ASSERT_EQ(l->model()->rowCount(), last + 1);
    EXPECT_EQ(l->currentIndex().row(), last);

    // Delete marks (red, white text, every column), again recalls.
    press(w, "Button_Del");
    for (int column = 0; column < l->model()->columnCount(); ++column) {
      EXPECT_EQ(test::rowColours(l, last, column).background, QColor(255, 0, 0));
      EXPECT_EQ(test::rowColours(l, last, column).text, QColor(255, 255, 255));
    }
    EXPECT_EQ(test::focusName(), "Browse_1");
    press(w, "Button_Del");
    EXPECT_EQ(test::rowColours(l, last, 0).background, QColor(back.r, back.g, back.b));
    EXPECT_EQ(test::rowColours(l, last, 0).text, QColor(text.r, text.g, text.b));

    // A marked record can be edited and saved, and stays marked.
    press(w, "Button_Del");
    box(w, 0)->setText(QStringLiteral("edited"));
    press(w, "Button_Save");
    EXPECT_EQ(l->model()->data(l->model()->index(last, 0)).toString(), QStringLiteral("edited"));
    EXPECT_EQ(test::rowColours(l, last, 0).background, QColor(255, 0, 0));

    // Another row: its values, the marked one stays red.
    l->setFocus();
    // Ctrl+Home returns to row 0, whose values must replace the edited ones in the boxes.
    test::keys(w, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(shown(w), before[0].values);
  });
  std::vector<TableRow> after = rows();
  ASSERT_EQ(after.size(), before.size() + 1);
  // The expected last row is row 1's values with "edited" in the first field and the deletion mark
  // set. Every earlier row must be unchanged.
  TableRow copy = before[1];
  copy.values[0] = "edited";
  copy.deleted = true;
  EXPECT_EQ(after.back(), copy);
  after.pop_back();
  EXPECT_EQ(after, before);
}

TEST_P(TableEditorTest, EscapeAndClosingStoreNothingTyped) {
  // The whole file is compared as bytes, so Escape must not write even unchanged values.
  const std::string bytes = ui::test::readFile(file());
  edit([&](QWidget& w) {
    for (size_t i = 0; i < GetParam().boxes.size(); ++i) box(w, i)->setText(QStringLiteral("typed, not saved"));
    box(w, 0)->setFocus();
    test::keys(w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_EQ(ui::test::readFile(file()), bytes);

  // New and then closing leaves the blank record New made.
  const std::vector<TableRow> before = rows();
  edit([&](QWidget& w) {
    press(w, "Button_New");
    box(w, 0)->setText(QStringLiteral("typed, not saved"));
    w.close();
  });
  std::vector<TableRow> after = rows();
  ASSERT_EQ(after.size(), before.size() + 1);
  // The record New appended stays, with every field empty and unmarked. The text typed after New
  // is dropped.
  EXPECT_EQ(after.back(), (TableRow{std::vector<std::string>(GetParam().boxes.size()), false}));
}

// What a text box keeps of an insertion (typed or pasted) into a box
// holding `start`, by the field's width in bytes.
struct WidthCase {
  // Each function takes the field's width w in bytes and gives the start text, the inserted text
  // and the text the box must keep.
  const char* what;
  std::function<QString(int)> start, insert, expected;
};

QString xs(int n) { return QString(n, QLatin1Char('x')); }
const QString kUmlaut = QString::fromUtf8("\xC3\xA4");            // 2 bytes
const QString kSmiley = QString::fromUtf8("\xF0\x9F\x98\x80");    // 4 bytes, a surrogate pair
const QString kAccented = QString::fromUtf8("e\xCC\x81");         // e and a combining accent: 3 bytes

// A worked case with w = 10: nine x and an umlaut make 11 bytes, so the umlaut is refused. Six x
// and the smiley make 10 bytes and are kept. With nine x present, inserting "bc" at the front
// keeps only "b".
const WidthCase kWidthCases[] = {
    {"longer text is cut at the width", [](int) { return QString(); }, [](int w) { return xs(w + 5); },
     [](int w) { return xs(w); }},
    {"two-byte letters, as many as fit", [](int) { return QString(); },
     [](int w) { return kUmlaut.repeated(w); }, [](int w) { return kUmlaut.repeated(w / 2); }},
    {"a two-byte letter at the last byte is refused", [](int) { return QString(); },
     [](int w) { return xs(w - 1) + kUmlaut; }, [](int w) { return xs(w - 1); }},
    {"a four-byte character that just fits", [](int) { return QString(); },
     [](int w) { return xs(w - 4) + kSmiley; }, [](int w) { return xs(w - 4) + kSmiley; }},
    {"a four-byte character one byte too long", [](int) { return QString(); },
     [](int w) { return xs(w - 3) + kSmiley; }, [](int w) { return xs(w - 3); }},
    {"a letter with its accent is kept whole or not at all", [](int) { return QString(); },
     [](int w) { return xs(w - 2) + kAccented; }, [](int w) { return xs(w - 2); }},
    {"a letter with its accent that fits", [](int) { return QString(); },
     [](int w) { return xs(w - 3) + kAccented; }, [](int w) { return xs(w - 3) + kAccented; }},
    {"typing into a full box changes nothing", [](int w) { return xs(w); },
     [](int) { return QStringLiteral("y"); }, [](int w) { return xs(w); }},
    {"an insertion before the text keeps what fits of it", [](int w) { return xs(w - 1); },
     [](int) { return QStringLiteral("bc"); }, [](int w) { return QStringLiteral("b") + xs(w - 1); }},
};

TEST_P(TableEditorTest, TextBoxesTakeExactlyTheFieldWidthInUtf8) {
  const EditorCase& c = GetParam();
  std::vector<std::string> saved;
  edit([&](QWidget& w) {
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      FieldBox* b = box(w, i);
      const int width = c.boxes[i].width;
      for (const WidthCase& wc : kWidthCases) {
        b->setText(wc.start(width));
        // With the cursor at 0 the insertion lands before the start text. The last case depends on
        // this: the kept "b" ends up in front of the x's.
        b->setCursorPosition(0);
        b->insert(wc.insert(width));
        EXPECT_EQ(b->text(), wc.expected(width)) << c.boxes[i].name << ": " << wc.what;
      }
      // A box filled to the last byte with two-byte letters (and an x when
      // the width is odd) is saved as it is.
      b->clear();
      b->insert(kUmlaut.repeated(width) + QStringLiteral("x"));
      saved.push_back(b->text().toStdString());
      // For the even widths used here, width/2 umlauts fill the box exactly and the x is refused,
      // so the UTF-8 size equals the width.
      EXPECT_EQ(static_cast<int>(saved.back().size()), width) << c.boxes[i].name;
    }
    press(w, "Button_Save");
  });
  // The editor opens on the first record, so Save overwrites record 0 with the filled boxes.
  EXPECT_EQ(rows().front().values, saved);
}

TEST_P(TableEditorTest, AnEmptyTableGetsItsFirstRecordFromNew) {
  test::emptyTable(GetParam().file);
  const std::string bytes = ui::test::readFile(file());
  edit([&](QWidget& w) {
    EXPECT_EQ(list(w)->model()->rowCount(), 0);
    // With no record, every box is empty.
    EXPECT_EQ(shown(w), std::vector<std::string>(GetParam().boxes.size()));
    box(w, 0)->setText(QStringLiteral("first"));
    press(w, "Button_Save");
    // Save and Delete with no record add nothing. The list stays empty, and at the end the file
    // holds one row only.
    press(w, "Button_Del");
    EXPECT_EQ(list(w)->model()->rowCount(), 0);
    press(w, "Button_New");
    // New keeps the box text, so the one record it makes holds "first" unmarked.
    press(w, "Button_Save");
    EXPECT_EQ(list(w)->model()->rowCount(), 1);
  });
  // The file must have changed on disk, not only in the list.
  EXPECT_NE(ui::test::readFile(file()), bytes);
  const std::vector<TableRow> after = rows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].values[0], "first");
  EXPECT_FALSE(after[0].deleted);
}

TEST_P(TableEditorTest, OpensScaledByTheMainWindowsFactors) {
  // Doubling the main window's size doubles the editor: 720 x 198 becomes 1440 x 396.
  desk_->window().resize(1600, 1200);
  ui::test::settle();
  edit([&](QWidget& w) {
    EXPECT_EQ(w.size(), QSize(1440, 396));
    QWidget* l = list(w);
    EXPECT_EQ(l->geometry(), QRect(720, 20, 680, 312));
    EXPECT_DOUBLE_EQ(box(w, 0)->font().pointSizeF(), 22.0);
    const QPoint centre = w.screen()->availableGeometry().center();
    EXPECT_LE((w.frameGeometry().center() - centre).manhattanLength(), 2);
  });
}

// Each instance is named after the case's title (FORUMDIR, HTMLSIGN, NOTUSER), which is also the
// title the window must show.
INSTANTIATE_TEST_SUITE_P(Editors, TableEditorTest, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<EditorCase>& info) {
                           return std::string(info.param.title);
                         });

}  // namespace
}  // namespace postkeep::editors
