// The range download dialog "DlRange" against the sample forum: the range
// it proposes, the run with its progress, the error list at the end, the
// stop, bad input and faults during a run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "dialog_support.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/range_download.h"
#include "ui/dialog_window.h"
#include "ui/layout_scaling.h"
#include "ui/post_model.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::ui {
namespace {

namespace fs = std::filesystem;
using test::BoxWatcher;
using test::control;
using test::ForumWindowTest;
using test::OpenWindow;
using test::Post;
using test::ProgramFolder;
using test::whenShown;

// Posts of these topics (one each, a minute apart).
std::vector<Post> postsOfTopics(std::initializer_list<int64_t> topics) {
  std::vector<Post> posts;
  int minute = 10;
  for (int64_t topic : topics) {
    Post p;
    p.topicNo = topic;
    p.time = "10:" + std::to_string(minute++) + ":00";
    posts.push_back(p);
  }
  return posts;
}

// Types the range into the open dialog and presses "&Go".
void goWithRange(QWidget* dialog, const QString& from, const QString& to) {
  auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("Text_1"));
  auto* last = dialog->findChild<QLineEdit*>(QStringLiteral("Text_2"));
  first->setText(from);
  last->setText(to);
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button_Download")), Qt::LeftButton);
}

// The record the post table holds last in date and time order.
test::Post newestPost() {
  test::Post newest;
  std::string newestKey;
  for (const test::Row& row : test::allRecords()) {
    const std::string key = row.post.date + row.post.time;
    if (key >= newestKey) {
      newestKey = key;
      newest = row.post;
    }
  }
  return newest;
}

// The dialog proposes the 101 topics around the highest stored topic; a
// topic above 99999 counts, although its key sorts before the others.
TEST(RangeDialogWindow, ProposesTheRangeAroundTheHighestStoredTopic) {
  struct Case {
    std::initializer_list<int64_t> topics;
    int64_t first;
  } cases[] = {{{}, 1}, {{30, 7}, 1}, {{500, 12}, 450}, {{500, 120000, 99999, 100001}, 119950}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ProgramFolder folder;
    OpenWindow w(folder.start());
    test::appendPosts(postsOfTopics(c.topics));
    QString from, to;
    whenShown(QStringLiteral("DlRange"), [&](QWidget* dialog) {
      from = dialog->findChild<QLineEdit*>(QStringLiteral("Text_1"))->text();
      to = dialog->findChild<QLineEdit*>(QStringLiteral("Text_2"))->text();
      test::keyTo(dialog, Qt::Key_Escape);
    });
    w.key(Qt::Key_F7);
    EXPECT_EQ(from, QString::number(c.first));
    EXPECT_EQ(to, QString::number(c.first + 100));
    EXPECT_EQ(test::shownWindow(QStringLiteral("DlRange")), nullptr);
  }
}

// The window as designed: named controls, the forum's name as the title,
// the pointer and the focus on "&Go", scaled by the main window's factors
// (here 1.5 wide, 1.25 high), centred on it, on top; a second F7 focuses it;
// Escape closes it idle.
TEST(RangeDialogWindow, OneWindowAsDesignedAndEscapeClosesItIdle) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  w->resize(1200, 750);
  test::settle();
  ASSERT_DOUBLE_EQ(GETZOOMFACTOR().horizontal, 1.5);
  ASSERT_DOUBLE_EQ(GETZOOMFACTOR().vertical, 1.25);
  int dialogs = 0;
  whenShown(QStringLiteral("DlRange"), [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("HMG Forum"));
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog->size(), QSize(474, 200));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    // Row 94, column 20, 270 x 46 by the factors; the font 11 by the smaller one.
    auto* button = dialog->findChild<QPushButton*>(QStringLiteral("Button_Download"));
    EXPECT_EQ(button->geometry(), QRect(30, 118, 405, 57));
    EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 11 * 1.25);
    EXPECT_LE((dialog->frameGeometry().center() - w->frameGeometry().center()).manhattanLength(), 4);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Label_1"))->text(), QStringLiteral("Range From"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Label_2"))->text(), QStringLiteral("Range to"));
    QStringList radios;
    for (QRadioButton* r : dialog->findChild<QWidget*>(QStringLiteral("RadioGroup_1"))->findChildren<QRadioButton*>())
      radios << r->text() + (r->isChecked() ? QStringLiteral("*") : QString());
    EXPECT_EQ(radios, (QStringList{"Append*", "New like", "New ZAP"}));
    EXPECT_FALSE(dialog->findChild<QLabel*>(QStringLiteral("Label_INFO"))->isVisible());
    EXPECT_FALSE(dialog->findChild<QProgressBar*>(QStringLiteral("ProgressBar_1"))->isVisible());
    auto* go = dialog->findChild<QPushButton*>(QStringLiteral("Button_Download"));
    EXPECT_EQ(go->text(), QStringLiteral("&Go"));
    EXPECT_EQ(dialog->focusWidget(), go);

    // F7 in the main window while the dialog is open: the same dialog, focused.
    dialog->findChild<QLineEdit*>(QStringLiteral("Text_1"))->setFocus();
    w.key(Qt::Key_F7);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("DlRange") && top->isVisible()) ++dialogs;
    EXPECT_EQ(dialog->focusWidget(), go);
    test::keyTo(dialog, Qt::Key_Escape);
  });
  w.key(Qt::Key_F7);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(test::shownWindow(QStringLiteral("DlRange")), nullptr);
}

class RangeRun : public ForumWindowTest {};

// "&Go" fetches the range: the button gives way to the progress bar and the
// time left, the grid ends on the newest post, and the table is the one
// postkeep-cli mirror makes of the same range.
TEST_F(RangeRun, DownloadsTheRangeLikeTheCommandLine) {
  openWindow();
  QStringList infos, statuses;
  bool barShown = false, buttonShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (const QString status = w_->find<QLabel>("StatusBar_Text")->text(); !statuses.contains(status))
      statuses << status;
    if (auto* info = control<QLabel>("DlRange", "Label_INFO"); info && info->isVisible() && !infos.contains(info->text()))
      infos << info->text();
    if (auto* bar = control<QProgressBar>("DlRange", "ProgressBar_1")) barShown |= bar->isVisible();
    if (auto* go = control<QPushButton>("DlRange", "Button_Download"); go && fetch::rangeRunning())
      buttonShown |= go->isVisible();
  });
  watch.start(0);
  BoxWatcher boxes;
  whenShown(QStringLiteral("DlRange"), [](QWidget* dialog) { goWithRange(dialog, "1", "101"); });
  w_->key(Qt::Key_F7);
  watch.stop();

  EXPECT_TRUE(boxes.boxes.empty()) << boxes.texts().join(" | ").toStdString();
  EXPECT_EQ(test::shownWindow(QStringLiteral("DlRange")), nullptr);
  EXPECT_EQ(test::shownWindow(QStringLiteral("ListLog")), nullptr);
  EXPECT_TRUE(barShown);
  EXPECT_FALSE(buttonShown);
  ASSERT_FALSE(infos.isEmpty());
  EXPECT_TRUE(std::all_of(infos.begin(), infos.end(),
                          [](const QString& t) { return t.isEmpty() || t.startsWith(QStringLiteral("Time left : ")); }))
      << infos.join(" | ").toStdString();
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                          [](const QString& t) { return t.contains(QStringLiteral(" read 100 Topic : ")); }))
      << statuses.join(" | ").toStdString();
  EXPECT_EQ(static_cast<int>(fetch::forumTable()->recCount()), postsIn(1, 101));
  // The grid finds its rows from the newest up, between the window's events.
  while (!main().postModel()->complete()) QCoreApplication::processEvents();
  const std::optional<PostRecord> shown = main().currentPost();
  const Post newest = newestPost();
  EXPECT_TRUE(shown && shown->topicNo == newest.topicNo && shown->date.dtos() + shown->time == newest.date + newest.time)
      << "the grid shows " << (shown ? shown->topicNo : -1) << " " << (shown ? shown->date.dtos() + shown->time : "")
      << ", the newest post is of " << newest.topicNo << " " << newest.date + newest.time;

  // The command line mirrors the same range into a program folder of its own.
  w_.reset();
  xbase::workAreas().closeAll();
  const fs::path cliHome = home() / "cli";
  fs::create_directories(cliHome);
  fs::copy_file(home() / "postkeep.ini", cliHome / "postkeep.ini");
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "--home", cliHome.string(), "init"}), 0);
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "--home", cliHome.string(), "mirror", "--forum", "HMG Forum",
                              "--from", "1", "--to", "101"}),
            0);
  std::string byWindow, byCli;
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", (home() / "FORUM.DBF").string()}, &byWindow),
            0);
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", (cliHome / "FORUM.DBF").string()}, &byCli), 0);
  EXPECT_FALSE(byWindow.empty());
  EXPECT_EQ(byWindow, byCli);
}

// A topic whose transfer fails is listed in "ListLog" at the end of the run;
// "&re-Read all listed Thread" fetches it once the fault is lifted.
TEST_F(RangeRun, FailedTopicIsListedAndReadAgain) {
  openWindow();
  forum_.setTopicFault(7, tools::SampleFault::CutConnection);
  QStringList listed;
  whenShown(QStringLiteral("ListLog"), [&](QWidget* list) {
    auto* items = list->findChild<QListWidget*>(QStringLiteral("List_1"));
    for (int i = 0; i < items->count(); ++i) listed << items->item(i)->text();
    EXPECT_EQ(test::storedTopics().count(7), 0u);
    forum_.clearFaults();
    QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("Button_1")), Qt::LeftButton);
  });
  BoxWatcher boxes;
  whenShown(QStringLiteral("DlRange"), [](QWidget* dialog) { goWithRange(dialog, "1", "101"); });
  w_->key(Qt::Key_F7);

  EXPECT_EQ(listed, QStringList{QStringLiteral("Error Thread No. : 7")});
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Error Thread No. : 7\r\n")));
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("readyState NIL"));
  EXPECT_EQ(test::storedTopics()[7], tools::samplePostCount({}, 7));
  EXPECT_EQ(static_cast<int>(fetch::forumTable()->recCount()), postsIn(1, 101));
  EXPECT_EQ(test::shownWindow(QStringLiteral("ListLog")), nullptr);
}

// Escape during the run asks "Break Download ?": "No" lets it go on, "Yes"
// ends it with the topic under way; every topic before it is complete.
TEST_F(RangeRun, EscapeAsksWhetherToBreak) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    openWindow();
    forum_.setLatency(yes ? 20 : 2);
    BoxWatcher boxes;
    boxes.yes = yes;
    whenShown(QStringLiteral("DlRange"), [](QWidget* dialog) {
      test::when([] { return fetch::forumTable()->recCount() > 0; },
                 [dialog] { test::keyTo(dialog, Qt::Key_Escape); });
      goWithRange(dialog, "1", "300");
    });
    w_->key(Qt::Key_F7);

    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Break Download ?"));
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Download"));
    const std::map<int64_t, int> topics = test::storedTopics();
    ASSERT_FALSE(topics.empty());
    const int64_t last = topics.rbegin()->first;
    if (!yes) {
      EXPECT_EQ(static_cast<int>(fetch::forumTable()->recCount()), postsIn(1, 300));
      continue;
    }
    EXPECT_LT(last, 300);
    for (int64_t topic = 1; topic < last; ++topic) {
      const auto found = topics.find(topic);
      EXPECT_EQ(found == topics.end() ? 0 : found->second, tools::samplePostCount({}, static_cast<int>(topic)))
          << "topic " << topic;
    }
    // Nothing was asked for beyond the topics the run asks ahead for.
    EXPECT_EQ(forum_.requestsFor(static_cast<int>(last) + 20), 0u);
  }
}

// A request that stalls does not hold the window: Escape is served while it
// waits, and after "Yes" the run gives the request up within the grace time
// and lists the topic, with one request at a time and with several.
TEST_F(RangeRun, StopWhileARequestStalls) {
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    openWindow(jobs);
    forum_.setTopicFault(5, tools::SampleFault::StallBody);
    BoxWatcher boxes;
    boxes.yes = true;
    QStringList listed;
    std::chrono::steady_clock::time_point asked;
    whenShown(QStringLiteral("ListLog"), [&](QWidget* list) {
      auto* items = list->findChild<QListWidget*>(QStringLiteral("List_1"));
      for (int i = 0; i < items->count(); ++i) listed << items->item(i)->text();
      list->close();
    });
    whenShown(QStringLiteral("DlRange"), [&](QWidget* dialog) {
      test::when([this] { return forum_.requestsFor(5) > 0 && fetch::forumTable()->recCount() > 0; },
                 [dialog, &asked] {
                   QTimer::singleShot(300, dialog, [dialog, &asked] {
                     asked = std::chrono::steady_clock::now();
                     test::keyTo(dialog, Qt::Key_Escape);
                   });
                 });
      goWithRange(dialog, "1", "101");
    });
    w_->key(Qt::Key_F7);
    const auto stopped = std::chrono::steady_clock::now() - asked;

    EXPECT_LT(stopped, fetch::kStopGrace + std::chrono::milliseconds(1500));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Break Download ?")});
    EXPECT_EQ(listed, QStringList{QStringLiteral("Error Thread No. : 5 : stopped before the reply came")});
    EXPECT_EQ(test::storedTopics().count(5), 0u);
    EXPECT_EQ(test::storedTopics().rbegin()->first, 4);
  }
}

// Texts that are no range are refused with a message, and so is a last
// topic the post table cannot hold; a very large range is asked about. The
// dialog stays open and nothing is fetched.
TEST_F(RangeRun, BadRangesAreRefused) {
  openWindow();
  const std::string most = std::string(fetch::forumTable()->fields()[0].length, '9');
  struct Case {
    const char* from;
    const char* to;
    std::string box;
  } cases[] = {
      {"abc", "200", "Range From and Range to take topic numbers of 1 or more"},
      {"-5", "200", "Range From and Range to take topic numbers of 1 or more"},
      {"0", "200", "Range From and Range to take topic numbers of 1 or more"},
      {"10", "", "Range From and Range to take topic numbers of 1 or more"},
      {"10", "109", "End must be >= Start + 100"},
      {"1", "99999999999", "Range to can be " + most + " at most: the post table holds no higher topic number"},
      {"1", "500000", "The range holds 500000 topics. Download them all ?"},
  };
  ASSERT_EQ(fetch::forumTable()->fields()[0].name, "TOPICNO");
  QStringList shown;
  bool stillOpen = true;
  BoxWatcher boxes;
  whenShown(QStringLiteral("DlRange"), [&](QWidget* dialog) {
    for (const Case& c : cases) {
      boxes.boxes.clear();
      goWithRange(dialog, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
      test::settle();
      shown << boxes.texts().join(" | ");
      stillOpen &= dialog->isVisible();
    }
    test::keyTo(dialog, Qt::Key_Escape);
  });
  w_->key(Qt::Key_F7);
  QStringList expected;
  for (const Case& c : cases) expected << QString::fromStdString(c.box);
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(forum_.requestCount(), 0u);
}

// Faults of the forum folder during a run: a page file that cannot be
// written stops the run with a box to confirm; a post table removed by
// another program stops it and a new, empty table takes its place. Either
// way the window stays usable and the table passes the engine's check.
TEST_F(RangeRun, FolderFaultsDuringARunStopItWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> fault;
    QString box;
    bool tableEmpty;
  } cases[] = {
      {"page file",
       [](const fs::path& folder) {
         // A folder where the page file goes cannot be written over, as in a
         // folder that became read-only.
         const fs::path page = fetch::GETTHREADFILENAME(folder.string(), fetch::YYMMDD());
         fs::create_directories(fs::path(page) / "held");
       },
       QStringLiteral("Error : cannot write "), false},
      {"table", [](const fs::path& folder) { fs::remove(folder / "FORUM.DBF"); },
       QStringLiteral("The post table was removed while in use; a new, empty one takes its place."), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openWindow();
    forum_.setLatency(5);
    BoxWatcher boxes;
    whenShown(QStringLiteral("ListLog"), [](QWidget* list) { list->close(); });
    whenShown(QStringLiteral("DlRange"), [&](QWidget* dialog) {
      test::when([] { return fetch::forumTable()->recCount() > 0; }, [&] { c.fault(home()); });
      goWithRange(dialog, "1", "101");
    });
    w_->key(Qt::Key_F7);

    EXPECT_TRUE(std::any_of(boxes.boxes.begin(), boxes.boxes.end(),
                            [&](const test::Box& b) { return b.text.startsWith(c.box); }))
        << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(test::shownWindow(QStringLiteral("DlRange")), nullptr);
    ASSERT_NE(fetch::forumTable(), nullptr);
    EXPECT_LT(static_cast<int>(fetch::forumTable()->recCount()), postsIn(1, 101));
    EXPECT_EQ(fetch::forumTable()->recCount() == 0, c.tableEmpty);
    // The window goes on working: the filter dialog opens and closes.
    whenShown(QStringLiteral("FilterFor"), [](QWidget* dialog) {
      test::keyTo(dialog, Qt::Key_Escape);
    });
    w_->key(Qt::Key_F, Qt::ControlModifier);
    w_.reset();
    xbase::workAreas().closeAll();
    std::string report;
    EXPECT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "check", (home() / "FORUM.DBF").string()}, &report),
              0)
        << report;
  }
}

}  // namespace
}  // namespace postkeep::ui
