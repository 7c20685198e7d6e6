// The filter dialog "FilterFor": opening it, its keys, the values it takes
// over with the labels of the main window, the topic jump and F9.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <tuple>

#include "core/schemas.h"
#include "core/settings.h"
#include "dialog_support.h"
#include "fetch/forum_table.h"
#include "ui/filter_dialog.h"
#include "ui/post_model.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::OpenWindow;
using test::Post;
using test::ProgramFolder;
using test::whenShown;

QColor rgb(const core::Rgb& c) { return QColor(c.r, c.g, c.b); }

// The colours and text of a label of the main window.
struct LabelLook {
  QString text;
  QColor background, foreground;
  friend bool operator==(const LabelLook&, const LabelLook&) = default;
};
void PrintTo(const LabelLook& l, std::ostream* out) {
  *out << '"' << l.text.toStdString() << "\" on " << l.background.name().toStdString() << " in "
       << l.foreground.name().toStdString();
}
LabelLook look(OpenWindow& w, const char* name) {
  auto* label = w.find<QLabel>(name);
  return {label->text(), label->palette().color(QPalette::Window), label->palette().color(QPalette::WindowText)};
}

// Opens the dialog with Ctrl+F, lets `inside` act on it, and returns when it
// has closed.
void withDialog(OpenWindow& w, const std::function<void(QWidget*)>& inside) {
  whenShown(QStringLiteral("FilterFor"), inside);
  w.key(Qt::Key_F, Qt::ControlModifier);
}

void typeAndGo(QWidget* dialog, const QString& keyword, const QString& author, bool notUser) {
  dialog->findChild<QLineEdit*>(QStringLiteral("Text_Keyword"))->setText(keyword);
  dialog->findChild<QLineEdit*>(QStringLiteral("Text_Author"))->setText(author);
  dialog->findChild<QCheckBox*>(QStringLiteral("NotUser"))->setChecked(notUser);
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button_NewFilter")), Qt::LeftButton);
}

// NOTUSER.DBF in the program folder made anew with these rows: forum, user,
// marked as deleted.
void writeIgnoredAuthors(const std::vector<std::tuple<std::string, std::string, bool>>& rows) {
  std::filesystem::remove("NOTUSER.DBF");
  core::CREATENOTUSER("NOTUSER.DBF");
  auto table = xbase::Table::open("NOTUSER.DBF", xbase::OpenMode::Exclusive);
  for (const auto& [forum, user, deleted] : rows) {
    ASSERT_TRUE(table->appendBlank());
    table->setString("PHPFORUM", forum);
    table->setString("USERNAME", user);
    if (deleted) table->deleteRecord();
    table->commit();
  }
  table->close();
}

TEST(FilterDialog, NeedsAPostTable) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  w->detachPostTable();
  xbase::workAreas().closeArea(fetch::kForumArea);
  BoxWatcher boxes;
  w.key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("need DBF")});
  EXPECT_EQ(test::shownWindow(QStringLiteral("FilterFor")), nullptr);
}

// The dialog shows the values last taken over, under the forum's name, with
// the focus where the entry asks for it; a second call focuses it; Escape
// closes it and changes nothing.
TEST(FilterDialog, OpensWithTheValuesAndTheFocusAskedFor) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  core::Settings& s = core::settings();
  s.CWORKKEYWORD = "harbour";
  s.CWORKAUTHOR = "bob|eve|";
  s.LNOTUSER = true;
  struct Case {
    const char* entry;
    std::function<void()> open;
    const char* focused;
  } cases[] = {
      {"Ctrl+F", [&] { w.key(Qt::Key_F, Qt::ControlModifier); }, "Text_Keyword"},
      {"SEEK_KEYWORD", [&] { QTest::mouseClick(w.find<QWidget>("SEEK_KEYWORD"), Qt::LeftButton); }, "Text_Keyword"},
      {"SEEK_AUTHOR", [&] { QTest::mouseClick(w.find<QWidget>("SEEK_AUTHOR"), Qt::LeftButton); }, "Text_Author"},
      {"context menu", [&] { w.find<QAction>("Context_FILTER")->trigger(); }, "Text_Keyword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    bool seen = false;
    whenShown(QStringLiteral("FilterFor"), [&](QWidget* dialog) {
      seen = true;
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("HMG Forum"));
      EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_EQ(dialog->focusWidget()->objectName(), QString::fromLatin1(c.focused));
      auto* keyword = dialog->findChild<QLineEdit*>(QStringLiteral("Text_Keyword"));
      auto* author = dialog->findChild<QLineEdit*>(QStringLiteral("Text_Author"));
      auto* notUser = dialog->findChild<QCheckBox*>(QStringLiteral("NotUser"));
      EXPECT_EQ(keyword->text(), QStringLiteral("harbour"));
      EXPECT_EQ(author->text(), QStringLiteral("bob|eve|"));
      EXPECT_TRUE(notUser->isChecked());
      EXPECT_FALSE(notUser->focusPolicy() & Qt::TabFocus);
      EXPECT_EQ(notUser->text(), QStringLiteral("&Not User"));
      EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Label_1"))->text(), QStringLiteral("Keyword"));
      EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Label_2"))->text(), QStringLiteral("Author"));
      // Ctrl+F again: the same dialog, its keyword focused.
      author->setFocus();
      w.key(Qt::Key_F, Qt::ControlModifier);
      int open = 0;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("FilterFor") && top->isVisible()) ++open;
      EXPECT_EQ(open, 1);
      EXPECT_EQ(dialog->focusWidget(), keyword);
      keyword->setText(QStringLiteral("changed"));
      notUser->setChecked(false);
      test::keyTo(dialog, Qt::Key_Escape);
    });
    c.open();
    EXPECT_TRUE(seen);
    EXPECT_EQ(test::shownWindow(QStringLiteral("FilterFor")), nullptr);
    EXPECT_EQ(s.CWORKKEYWORD, "harbour");
    EXPECT_TRUE(s.LNOTUSER);
  }
}

// "&Go" takes the three values over, colours the main window's labels and
// filters the grid; the dialog closes and the grid has the focus.
TEST(FilterDialog, GoAppliesTheFilterAndColoursTheLabels) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  const std::vector<Post> posts = test::samplePosts(60);
  test::appendPosts(posts);
  const core::Settings& s = core::settings();
  const QColor green(0, 255, 0), red(255, 0, 0), black(0, 0, 0);
  const QColor background = rgb(s.BGFONT), text = rgb(s.FGFONT);
  auto has = [](const Post& p, const std::string& word) {
    auto lower = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return t;
    };
    return lower(p.body + " " + p.code).find(lower(word)) != std::string::npos;
  };
  struct Case {
    QString keyword, author;
    bool notUser;
    LabelLook keywordLabel, authorLabel;
    std::function<bool(const Post&)> shown;
  } cases[] = {
      {"kestrel", "", false, {"kestrel", green, black}, {"no Author", background, text},
       [&](const Post& p) { return has(p, "kestrel"); }},
      {"", "Bob", false, {"no Kewword", background, text}, {"Bob", green, black},
       [](const Post& p) { return p.author == "Bob" || p.author == "ob"; }},
      {"", "Bob", true, {"no Kewword", background, text}, {"Bob", red, black},
       [](const Post& p) { return p.author != "Bob" && p.author != "ob"; }},
      {"grid", "eve|ann|", false, {"grid", green, black}, {"eve|ann|", green, black},
       [&](const Post& p) { return has(p, "grid") && (p.author == "eve" || p.author == "ann"); }},
      {"", "", false, {"no Kewword", background, text}, {"no Author", background, text},
       [](const Post&) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword.toStdString() + "/" + c.author.toStdString() + (c.notUser ? " not" : ""));
    withDialog(w, [&](QWidget* dialog) { typeAndGo(dialog, c.keyword, c.author, c.notUser); });
    EXPECT_EQ(test::shownWindow(QStringLiteral("FilterFor")), nullptr);
    EXPECT_EQ(s.CWORKKEYWORD, c.keyword.toStdString());
    EXPECT_EQ(s.CWORKAUTHOR, c.author.toStdString());
    EXPECT_EQ(s.LNOTUSER, c.notUser);
    EXPECT_EQ(look(w, "SEEK_KEYWORD"), c.keywordLabel);
    EXPECT_EQ(look(w, "SEEK_AUTHOR"), c.authorLabel);
    const auto expected = std::count_if(posts.begin(), posts.end(), c.shown);
    EXPECT_EQ(static_cast<long>(w->postTable()->countVisible()), expected);
    EXPECT_EQ(w->focusWidget(), w.find<QWidget>("Browse_Main"));
  }
}

// A keyword that begins with a number jumps to that topic's earliest post
// (DUPECHECK order, no new filter); a topic above 99999 is found among all
// such topics, which share their key. A topic not stored, or hidden by the
// filter in force, leaves the grid on the last post by date.
TEST(FilterDialog, KeywordThatBeginsWithANumberJumpsToTheTopic) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  auto post = [](int64_t topic, const char* date, const char* time, const char* code = "") {
    Post p;
    p.topicNo = topic;
    p.date = date;
    p.time = time;
    p.code = code;
    return p;
  };
  test::appendPosts({post(2019, "20240305", "10:00:00"), post(2019, "20240301", "09:00:00", "x = 1"),
                     post(2020, "20240302", "11:00:00"), post(130000, "20240101", "08:00:00"),
                     post(120000, "20240201", "08:00:00"), post(120000, "20240115", "07:00:00"),
                     post(4711, "20241231", "23:00:00")});
  struct Case {
    QString keyword;
    int radio;                // the quick filter in force
    int64_t topic;            // the topic landed on, 0: not found
    std::string date, time;   // of the post landed on
  } cases[] = {
      {"2019 and more words", 1, 2019, "20240301", "09:00:00"},
      {"  2019", 3, 2019, "20240301", "09:00:00"},
      {"120000", 1, 120000, "20240115", "07:00:00"},
      {"130000", 1, 130000, "20240101", "08:00:00"},
      {"2020", 3, 0, "", ""},  // its post has no code
      {"1234567", 1, 0, "", ""},
      {"77", 1, 0, "", ""},
  };
  core::Settings& s = core::settings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword.toStdString());
    s.CWORKKEYWORD.clear();  // a number not found stays the keyword
    w->setQuickFilterValue(c.radio);
    w->CHANGEFILTER();
    const std::string filterBefore = w->postTable()->filterText();
    const LabelLook keywordBefore = look(w, "SEEK_KEYWORD");
    withDialog(w, [&](QWidget* dialog) { typeAndGo(dialog, c.keyword, "", false); });
    xbase::Table* table = w->postTable();
    EXPECT_EQ(table->filterText(), filterBefore);
    const std::optional<PostRecord> shown = w->currentPost();
    if (c.topic > 0) {
      EXPECT_EQ(table->order(), "DUPECHECK");
      EXPECT_EQ(s.CWORKKEYWORD, "");
      EXPECT_EQ(look(w, "SEEK_KEYWORD"), (LabelLook{"", keywordBefore.background, keywordBefore.foreground}));
      ASSERT_TRUE(shown.has_value());
      EXPECT_EQ(shown->topicNo, c.topic);
      EXPECT_EQ(shown->date.dtos() + shown->time, c.date + c.time);
      EXPECT_EQ(shown->recno, table->recNo());
    } else {
      EXPECT_EQ(table->order(), "MSGDATE");
      EXPECT_EQ(s.CWORKKEYWORD, c.keyword.toStdString());
      // The grid is on the last post by date the filter shows.
      table->goBottom();
      ASSERT_TRUE(shown.has_value());
      EXPECT_EQ(shown->recno, table->recNo());
    }
  }
  // A keyword that begins with a minus sign or a letter is a keyword.
  w->setQuickFilterValue(1);
  withDialog(w, [&](QWidget* dialog) { typeAndGo(dialog, "-5", "", false); });
  EXPECT_EQ(look(w, "SEEK_KEYWORD").text, QStringLiteral("-5"));
  EXPECT_FALSE(w->postTable()->filterText().empty());
}

TEST(FilterDialog, LeadingTopicNumber) {
  struct Case {
    const char* keyword;
    int64_t number;
  } cases[] = {{"2019 word", 2019}, {"  42", 42}, {"-5", 0}, {"x12", 0}, {"", 0}, {"12.5", 12},
               {"99999999999999999999999", 1000000000000000}};
  for (const Case& c : cases) EXPECT_EQ(leadingTopicNumber(c.keyword), c.number) << c.keyword;
}

// F1 names F9; F9 fills the author list from the ignored authors of every
// forum whose name begins with the dialog's title (marked rows left out),
// each followed by "|", and ticks "&Not User"; also when none or the table
// cannot be opened.
TEST(FilterDialog, F1AndF9FillTheIgnoredAuthors) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  struct Case {
    const char* what;
    std::function<void()> prepare;
    QString authors;
    QStringList boxes;
  } cases[] = {
      {"prefix",
       [] {
         writeIgnoredAuthors({{"HMG Forum", "bob", false},
                              {"FiveWin", "zed", false},
                              {"  hmg forum archive", "Eve ", false},
                              {"HMG Forum", "gone", true},
                              {"HMG Foru", "short", false}});
       },
       "bob|Eve|", {}},
      {"none", [] { writeIgnoredAuthors({{"FiveWin", "zed", false}}); }, "", {}},
      {"missing", [] { std::filesystem::remove("NOTUSER.DBF"); }, "",
       {"NOTUSER.DBF not found", "Error open DBF\r\nNo such file or directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    BoxWatcher boxes;
    QString authors;
    bool ticked = false;
    withDialog(w, [&](QWidget* dialog) {
      dialog->findChild<QLineEdit*>(QStringLiteral("Text_Author"))->setText(QStringLiteral("before"));
      test::keyTo(dialog, Qt::Key_F9);
      authors = dialog->findChild<QLineEdit*>(QStringLiteral("Text_Author"))->text();
      ticked = dialog->findChild<QCheckBox*>(QStringLiteral("NotUser"))->isChecked();
      test::keyTo(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(authors, c.authors);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(boxes.texts(), c.boxes);
    EXPECT_EQ(xbase::workAreas().selected(), fetch::kForumArea);
  }
  BoxWatcher boxes;
  withDialog(w, [](QWidget* dialog) {
    test::keyTo(dialog, Qt::Key_F1);
    test::keyTo(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("F9 fill not User from DBF")});
}

}  // namespace
}  // namespace postkeep::ui
