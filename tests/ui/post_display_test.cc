/*
 * Tests of the main window's post display against 60 sample posts: grid order, detail fields,
 * header sorting, the quick filter, keyword marking, copying, links, hidden deleted posts, rows
 * found in the background, the code viewer and the link button. The fixture opens a window on a
 * program folder, appends the posts, refreshes the grid and keeps a snapshot of every record in
 * rows_. Each test compares the record numbers the grid shows with an order worked out
 * independently by byKey over that snapshot. Filter settings live in the global core::settings(),
 * so TearDown clears them after the window is gone and the next test starts unfiltered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <algorithm>
#include <cctype>
#include <map>

#include "core/settings.h"
#include "fetch/forum_table.h"
#include "ui/post_model.h"
#include "ui_support.h"
#include "xbase/table.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::OpenWindow;
using test::Post;
using test::ProgramFolder;
using test::Row;

using test::lower;

// Removes trailing spaces only, so a value padded to its field width compares as its typed text;
// tabs and line breaks stay.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Also true for an empty string, because find_first_not_of then returns npos.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// The records the grid shows, by record number, from the top row down.
std::vector<uint32_t> gridRecords(OpenWindow& w) {
  PostModel* model = w->postModel();
  while (!model->complete()) QCoreApplication::processEvents();
  std::vector<uint32_t> out;
  for (int row = 0; row < model->rowCount(); ++row) out.push_back(model->recnoAt(row));
  return out;
}

// The MSGDATE order of records, written out by hand: date, time, then
// record number for equal keys.
std::vector<uint32_t> byKey(const std::vector<Row>& rows, const std::function<std::string(const Post&)>& key,
                            bool unique = false) {
  // Deleted rows are skipped. rows is in record order, so stable_sort leaves equal keys in
  // record-number order.
  std::vector<const Row*> sorted;
  for (const Row& r : rows)
    if (!r.deleted) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&key](const Row* a, const Row* b) { return key(a->post) < key(b->post); });
  std::vector<uint32_t> out;
  std::string last;
  for (const Row* r : sorted) {
    if (unique && !out.empty() && key(r->post) == last) continue;
    last = key(r->post);
    out.push_back(r->recno);
  }
  if (unique) {
    // A unique tag keeps the first record of each key in record order.
    std::map<std::string, uint32_t> first;
    for (const Row& r : rows)
      if (!r.deleted && !first.count(key(r.post))) first[key(r.post)] = r.recno;
    out.clear();
    for (const auto& [k, recno] : first) out.push_back(recno);
  }
  return out;
}

// Builds a fixed-width character key by padding with spaces; s must be no longer than width.
std::string padded(const std::string& s, size_t width) { return s + std::string(width - s.size(), ' '); }

// The date is YYYYMMDD and the time is padded to 8, for example "20240315" followed by "10:05:00".
std::string msgDate(const Post& p) { return p.date + padded(p.time, 8); }

void selectRow(OpenWindow& w, int row) { test::selectRow(*w, row); }

class PostDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<OpenWindow>(folder_.start());
    // The posts are appended after the window opens, so the refresh is what makes the grid see
    // them.
    test::appendPosts(test::samplePosts(60));
    (*window_)->DOBROWSEREFRESH();
    // record() indexes this snapshot as rows_[recno - 1], so it relies on the records coming back
    // in record order starting at 1.
    rows_ = test::allRecords();
  }
  void TearDown() override {
    window_.reset();
    core::settings().CWORKKEYWORD.clear();
    core::settings().CWORKAUTHOR.clear();
    core::settings().LNOTUSER = false;
  }
  OpenWindow& w() { return *window_; }
  // Record numbers start at 1.
  const Post& record(uint32_t recno) { return rows_[recno - 1].post; }

  ProgramFolder folder_;
  std::unique_ptr<OpenWindow> window_;
  std::vector<Row> rows_;
};

// The grid lists every post in MSGDATE order with the newest selected, and
// the detail fields show the record of the selected row, wherever it is.
TEST_F(PostDisplay, DetailFieldsEqualTheRecordOfTheSelectedRow) {
  const std::vector<uint32_t> order = byKey(rows_, msgDate);
  EXPECT_EQ(gridRecords(w()), order);
  QTableView* grid = w().find<QTableView>("Browse_Main");
  // MSGDATE sorts ascending, so the newest post is on the last row.
  EXPECT_EQ(grid->currentIndex().row(), static_cast<int>(order.size()) - 1);
  // Covers the last row, the first row, rows in the middle and row 59, the last of the 60.
  for (int row : {static_cast<int>(order.size()) - 1, 0, 17, 30, 31, 59}) {
    SCOPED_TRACE(row);
    selectRow(w(), row);
    const Post& p = record(order[static_cast<size_t>(row)]);
    EXPECT_EQ(fetch::forumTable()->recNo(), order[static_cast<size_t>(row)]);  // the table follows the grid
    auto text = [&](const char* name) { return w().find<QLineEdit>(name)->text().toStdString(); };
    EXPECT_EQ(text("Text_TREADNO"), std::to_string(p.topicNo));
    EXPECT_EQ(text("Text_NOOFMSG"), std::to_string(p.noOfMsg));
    // The date is shown as DD.MM.YYYY: "20240315" becomes "15.03.2024".
    EXPECT_EQ(text("Text_TDATE"), p.date.substr(6, 2) + "." + p.date.substr(4, 2) + "." + p.date.substr(0, 4));
    EXPECT_EQ(text("Text_TTIME"), p.time);
    EXPECT_EQ(text("Text_AUTHOR"), p.author);
    EXPECT_EQ(text("Text_LIKE"), std::to_string(p.like));
    EXPECT_EQ(text("Text_1INFO"), p.info1);
    EXPECT_EQ(text("Text_2INFO"), p.info2);
    EXPECT_EQ(text("Text_CODLINES"), std::to_string(p.codLines));
    EXPECT_EQ(text("Text_TOPIC"), p.topic);
    EXPECT_EQ(text("Text_LINK"), p.link);
    // The browser's plain text uses "\n", so the stored body is compared after unixLines.
    EXPECT_EQ(w().find<QTextBrowser>("RichEdit_Body")->toPlainText().toStdString(), test::unixLines(p.body));
    QLabel* code = w().find<QLabel>("SHOW_CODE");
    EXPECT_EQ(code->text(), p.code.empty() ? QStringLiteral("no Code") : QStringLiteral("have Code"));
    if (!p.code.empty()) {
      EXPECT_EQ(code->palette().color(QPalette::Window), QColor(0, 255, 0));
      EXPECT_EQ(code->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    }
    // The grid's own cells and colours.
    const QModelIndex cell = grid->model()->index(row, 1);
    EXPECT_EQ(cell.data().toString().toStdString(), p.topic);
    // rfind at position 0 is a prefix test: a topic starting with "Re:" gets BGFONT, any other
    // topic gets grey 128,128,128.
    const core::Rgb expected = p.topic.rfind("Re:", 0) == 0 ? core::settings().BGFONT : core::Rgb{128, 128, 128};
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(expected.r, expected.g, expected.b));
  }
}

// A header click makes its tag controlling and keeps the selected post.
TEST_F(PostDisplay, HeaderClicksSort) {
  struct Case {
    int column;
    const char* tag;
    std::function<std::string(const Post&)> key;
    bool unique;
  };
  // Columns are 1-based. The key widths, 40 and 65, mirror the padded fields. The TOPIC tag is
  // unique, so only the first record of each topic stays in the grid.
  const Case cases[] = {
      {1, "AUTHOR", [](const Post& p) { return padded(p.author, 40); }, false},
      {2, "TOPIC", [](const Post& p) { return padded(p.topic, 65); }, true},
      {4, "DUPECHECK",
       [](const Post& p) {
         std::string n = std::to_string(p.topicNo);
         // The topic number is zero-padded to 5 digits: topic 42 gives "00042" followed by the
         // date and time.
         return std::string(5 - n.size(), '0') + n + p.date + padded(p.time, 8);
       },
       false},
      {3, "MSGDATE", msgDate, false},
  };
  QHeaderView* header = w().find<QTableView>("Browse_Main")->horizontalHeader();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    selectRow(w(), 5);
    const uint32_t selected = w()->currentPost()->recno;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(c.column - 1) + 5, header->height() / 2));
    test::settle();
    EXPECT_EQ(fetch::forumTable()->order(), c.tag);
    const std::vector<uint32_t> expected = byKey(rows_, c.key, c.unique);
    EXPECT_EQ(gridRecords(w()), expected);
    // Under a unique tag the selected post may be hidden, and only a shown post can stay selected.
    if (std::find(expected.begin(), expected.end(), selected) != expected.end()) {
      EXPECT_EQ(w()->currentPost()->recno, selected);
    }
  }
}

// Every cell of the quick filter table against a predicate written here.
TEST_F(PostDisplay, QuickFilterCellsKeepExactlyTheirPosts) {
  const std::vector<uint32_t> all = byKey(rows_, msgDate);
  struct Settings {
    const char* keyword;
    const char* author;
    bool notUser;
  };
  const Settings settingsCases[] = {
      {"", "", false}, {"KESTREL", "", false}, {"", "Bob robert", false}, {"harbour", "bob", false},
      {"", "Bobby|", true}, {"main", "ann|eve|", true},
  };
  for (const Settings& s : settingsCases) {
    for (int radio = 1; radio <= 4; ++radio) {
      SCOPED_TRACE(std::string(s.keyword) + "/" + s.author + "/" + (s.notUser ? "not" : "") + "/" +
                   std::to_string(radio));
      core::settings().CWORKKEYWORD = s.keyword;
      core::settings().CWORKAUTHOR = s.author;
      core::settings().LNOTUSER = s.notUser;
      w().find<QRadioButton>(("RadioGroup_1_" + std::to_string(radio)).c_str())->click();
      // Clicking the radio that is already checked changes nothing, so the filter is applied
      // explicitly.
      w()->CHANGEFILTER();  // the same radio clicked again does not toggle
      std::vector<uint32_t> expected;
      for (uint32_t recno : all) {
        const Post& p = record(recno);
        // Radio 1 keeps all posts, 2 keeps posts with code or info2, 3 keeps posts with code, 4
        // keeps posts with info2.
        const bool c = !blank(p.code), t = !blank(p.info2);
        const std::string keyword = lower(rtrim(s.keyword));
        // The keyword test ignores case and searches code and body. It applies only when a keyword
        // is set, because an empty keyword would match every post.
        const bool k = lower(p.code).find(keyword) != std::string::npos ||
                       lower(p.body).find(keyword) != std::string::npos;
        const std::string name = lower(rtrim(p.author));
        // An empty author name never occurs, so under LNOTUSER such a post passes the author test.
        const bool occurs = !name.empty() && lower(s.author).find(name) != std::string::npos;
        const bool a = s.notUser ? !occurs : occurs;
        bool keep = radio == 1 || (radio == 2 && (c || t)) || (radio == 3 && c) || (radio == 4 && t);
        if (*s.keyword) keep = keep && k;
        if (*s.author) keep = keep && a;
        if (keep) expected.push_back(recno);
      }
      EXPECT_EQ(gridRecords(w()), expected);
      if (!expected.empty()) {
        // After filtering, the selection moves to the newest kept post; with none kept, the detail
        // fields are empty.
        EXPECT_EQ(w()->currentPost()->recno, expected.back());
      } else {
        EXPECT_EQ(w().find<QLineEdit>("Text_AUTHOR")->text(), QString());
      }
    }
  }
}

// The keyword is marked in the body where it occurs in the same case only.
TEST_F(PostDisplay, KeywordIsMarkedMatchingCase) {
  // The filter ignores case, but the mark in the body must match case exactly.
  core::settings().CWORKKEYWORD = "kestrel";
  w()->CHANGEFILTER();
  const std::vector<uint32_t> kept = gridRecords(w());
  ASSERT_GE(kept.size(), 2u);
  int marked = 0, unmarked = 0;
  for (int row = 0; row < static_cast<int>(kept.size()); ++row) {
    selectRow(w(), row);
    // The mark is the body's text-cursor selection.
    const QString selected = w().find<QTextBrowser>("RichEdit_Body")->textCursor().selectedText();
    const bool same = record(kept[static_cast<size_t>(row)]).body.find("kestrel") != std::string::npos;
    EXPECT_EQ(selected, same ? QStringLiteral("kestrel") : QString());
    (same ? marked : unmarked)++;
  }
  EXPECT_GT(marked, 0);
  EXPECT_GT(unmarked, 0);  // "KESTREL" in upper case passes the filter but is not marked
}

// Copy takes the body's selection; with nothing selected the clipboard stays.
TEST_F(PostDisplay, CopySelectionToClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  auto* body = w().find<QTextBrowser>("RichEdit_Body");
  // A cursor at the start has no selection, so RTF2CLIP must leave "before" on the clipboard.
  body->moveCursor(QTextCursor::Start);
  w()->RTF2CLIP("BODY");
  EXPECT_EQ(clipboard->text(), QStringLiteral("before"));
  QTextCursor cursor(body->document());
  cursor.setPosition(0);
  // Selects from the start down to the end of the next line. The check below expects this to cover
  // the whole body and include a line break.
  cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor);
  cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
  body->setTextCursor(cursor);
  w().find<QAction>("Context_COPY")->trigger();
  EXPECT_EQ(clipboard->text(), body->toPlainText());
  EXPECT_TRUE(clipboard->text().contains(QLatin1Char('\n')));
}

// The addresses in a body are links; a click opens them through DOLINK.
TEST_F(PostDisplay, LinksInTheBodyAndTheLinkButton) {
  test::UrlRecorder urls;
  const Post p = record(w()->currentPost()->recno);
  auto* body = w().find<QTextBrowser>("RichEdit_Body");
  for (const char* link : {"www.example.org/", "someone@example.org"}) {
    const int at = body->toPlainText().indexOf(QString::fromLatin1(link));
    ASSERT_GE(at, 0) << link;
    QTextCursor cursor(body->document());
    // Two characters in, so the click lands inside the address rather than on its edge.
    cursor.setPosition(at + 2);
    const QRect place = body->cursorRect(cursor);
    QTest::mouseClick(body->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
  }
  test::settle();
  ASSERT_EQ(urls.opened.size(), 2);
  EXPECT_TRUE(urls.opened[0].toString().startsWith(QStringLiteral("http://www.example.org/")));
  EXPECT_EQ(urls.opened[1].toString(), QStringLiteral("mailto:someone@example.org"));

  urls.opened.clear();
  QTest::mouseClick(w().find<QPushButton>("Button_Link"), Qt::LeftButton);
  ASSERT_EQ(urls.opened.size(), 1);
  // The button opens the post's link with "&start=" and the post's NOOFMSG.
  EXPECT_EQ(urls.opened[0].toString().toStdString(), p.link + "&start=" + std::to_string(p.noOfMsg));
}

// Posts marked deleted are not in the grid.
TEST_F(PostDisplay, DeletedPostsAreHidden) {
  xbase::Table* table = fetch::forumTable();
  for (uint32_t recno : {3u, 10u, 60u}) {
    table->goTo(recno);
    // Each record is deleted and committed on its own before the single refresh below.
    table->deleteRecord();
    table->commit();
  }
  w()->DOBROWSEREFRESH();
  // The snapshot is taken again so that byKey sees the deletion marks.
  rows_ = test::allRecords();
  const std::vector<uint32_t> shown = gridRecords(w());
  EXPECT_EQ(shown, byKey(rows_, msgDate));
  for (uint32_t recno : {3u, 10u, 60u}) EXPECT_EQ(std::count(shown.begin(), shown.end(), recno), 0);
}

// Rows found in the background go above the known ones without moving what
// the grid shows: the selected post stays where it is on screen.
TEST(GridRows, RowsFoundLaterKeepTheGridInPlace) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  // 3000 posts are enough that the grid is not yet complete right after the refresh, as the
  // assertions below check.
  test::appendPosts(test::samplePosts(3000));
  w->DOBROWSEREFRESH();
  PostModel* model = w->postModel();
  QTableView* grid = w->browse();
  ASSERT_FALSE(model->complete());
  ASSERT_LT(model->rowCount(), 3000);
  const uint32_t selected = w->currentPost()->recno;
  // The record shown in the topmost visible row, used to check later that the view did not scroll.
  const uint32_t top = model->recnoAt(grid->rowAt(0));
  QSignalSpy spy(model, &PostModel::rowsPrepended);
  while (!model->complete()) QCoreApplication::processEvents();
  test::settle();
  EXPECT_GT(spy.count(), 0);
  EXPECT_EQ(model->rowCount(), 3000);
  EXPECT_EQ(w->currentPost()->recno, selected);
  // The newest post stays on the last row while earlier posts are prepended above it.
  EXPECT_EQ(grid->currentIndex().row(), 2999);
  EXPECT_EQ(model->recnoAt(grid->rowAt(0)), top);
}

// While a code viewer is open, each post shown puts its code there and sets
// the viewer's opacity: full for a post with code, NTRANSPARENT otherwise.
// Copying from it with nothing selected takes the whole code.
TEST_F(PostDisplay, CodeViewerFollowsThePost) {
  QWidget viewer;
  viewer.setObjectName(QStringLiteral("SHOWMEMO"));
  auto* code = new QTextEdit(&viewer);
  code->setObjectName(QStringLiteral("RichEdit_Code"));
  viewer.show();
  // An opacity of 85 means 255 * 85 / 100 in integers, which is 216, hence 216 / 255.0 below.
  core::settings().NTRANSPARENT = 85;
  const std::vector<uint32_t> order = gridRecords(w());
  bool sawCode = false, sawNone = false;
  // The first six rows are expected to include both a post with code and one without.
  for (int row = 0; row < 6; ++row) {
    selectRow(w(), row);
    const Post& p = record(order[static_cast<size_t>(row)]);
    EXPECT_EQ(code->toPlainText().toStdString(), test::unixLines(p.code));
    EXPECT_DOUBLE_EQ(viewer.windowOpacity(), p.code.empty() ? 216 / 255.0 : 1.0);
    (p.code.empty() ? sawNone : sawCode) = true;
    if (!p.code.empty()) {
      // Copying with nothing selected in the viewer takes all of its code.
      w()->RTF2CLIP("CODE");
      EXPECT_EQ(QGuiApplication::clipboard()->text(), code->toPlainText());
    }
  }
  EXPECT_TRUE(sawCode && sawNone);
}

// A post with NOOFMSG 0 opens its topic with "&start=0".
TEST(LinkButton, RunningNumberZero) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  Post p;
  // Every field except NOOFMSG keeps its default value.
  p.noOfMsg = 0;
  test::appendPosts({p});
  w->DOBROWSEREFRESH();
  test::UrlRecorder urls;
  w->openTopicLink();
  ASSERT_EQ(urls.opened.size(), 1);
  EXPECT_EQ(urls.opened[0].toString().toStdString(), p.link + "&start=0");
}

}  // namespace
}  // namespace postkeep::ui
