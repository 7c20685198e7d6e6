// Fetching again from the window: the code refresh dialog "DlRenewCode",
// "&re-new this Thread" and "clean &all from HTML" of the main window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <set>

#include "core/settings.h"
#include "dialog_support.h"
#include "fetch/code_refresh.h"
#include "fetch/forum_table.h"
#include "fetch/range_download.h"
#include "ui/post_model.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::control;
using test::ForumWindowTest;
using test::whenShown;

class Refetch : public ForumWindowTest {
 protected:
  // The window on topics 1 to 30 of the sample board, which then moves on
  // to its next state (every topic one post more, every text edited).
  void openOnEditedBoard() {
    openWindow();
    fetch::runRangeDownload(1, 30, 0);
    edited_.revision = 1;
    forum_.setBoard(edited_);
    forum_.clearLog();
  }
  // Topics with a post that carries code, and the number of such posts.
  static std::set<int64_t> codeTopics(int* codePosts = nullptr) {
    std::set<int64_t> topics;
    int posts = 0;
    for (const test::Row& row : test::allRecords()) {
      if (row.post.code.empty()) continue;
      topics.insert(row.post.topicNo);
      ++posts;
    }
    if (codePosts) *codePosts = posts;
    return topics;
  }
  tools::SampleBoard edited_;
};

// The dialog as designed; "&Go" renews every topic with code once, with
// "&Abort" in its place while it runs, and closes; a second call focuses the
// open dialog.
TEST_F(Refetch, CodeRefreshRenewsEveryTopicWithCodeOnce) {
  openOnEditedBoard();
  int codePosts = 0;
  const std::set<int64_t> withCode = codeTopics(&codePosts);
  ASSERT_FALSE(withCode.empty());
  bool abortShown = false, goShown = false, barShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!fetch::codeRefreshFlags().running) return;
    if (auto* abort = control<QPushButton>("DlRenewCode", "Button_Abort")) abortShown |= abort->isVisible();
    if (auto* go = control<QPushButton>("DlRenewCode", "Button_Go")) goShown |= go->isVisible();
    if (auto* bar = control<QProgressBar>("DlRenewCode", "ProgressBar_1")) barShown |= bar->isVisible();
  });
  watch.start(0);
  int dialogs = 0;
  whenShown(QStringLiteral("DlRenewCode"), [&](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("HMG Forum"));
    auto* info = dialog->findChild<QLabel*>(QStringLiteral("Label_INFO"));
    EXPECT_EQ(info->text(), QStringLiteral("press GO to start"));
    EXPECT_EQ(info->toolTip(), QStringLiteral("can take much Time ..."));
    auto* go = dialog->findChild<QPushButton*>(QStringLiteral("Button_Go"));
    EXPECT_EQ(dialog->focusWidget(), go);
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("Button_Abort"))->isVisible());
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("Button_Abort"))->text(), QStringLiteral("&Abort"));
    EXPECT_FALSE(dialog->findChild<QProgressBar*>(QStringLiteral("ProgressBar_1"))->isVisible());
    w_->find<QAction>("Context_ALLCODE")->trigger();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("DlRenewCode") && top->isVisible()) ++dialogs;
    QTest::keyClick(go, Qt::Key_Space);
  });
  BoxWatcher boxes;
  w_->find<QAction>("Context_ALLCODE")->trigger();
  watch.stop();

  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(abortShown);
  EXPECT_FALSE(goShown);
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.texts().join(" | ").toStdString();
  EXPECT_EQ(test::shownWindow(QStringLiteral("DlRenewCode")), nullptr);
  for (int topic = 1; topic <= 30; ++topic)
    EXPECT_EQ(forum_.requestsFor(topic, 0), withCode.count(topic)) << topic;
  const std::map<int64_t, int> stored = test::storedTopics();
  for (int64_t topic : withCode)
    EXPECT_EQ(stored.at(topic), tools::samplePostCount(edited_, static_cast<int>(topic))) << topic;
  EXPECT_TRUE(w_->find<QLabel>("StatusBar_Text")->text().contains(
      QStringLiteral(" read %1 Topic : ").arg(codePosts)));
  EXPECT_FALSE(main().writingRunning());
}

// Abort and Escape ask "Break Download ?": "No" lets the refresh go on, "Yes"
// ends it after the topic being renewed.
TEST_F(Refetch, AbortAsksWhetherToBreak) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    openOnEditedBoard();
    forum_.setLatency(20);
    const size_t topics = codeTopics().size();
    BoxWatcher boxes;
    boxes.yes = yes;
    whenShown(QStringLiteral("DlRenewCode"), [&](QWidget* dialog) {
      test::when([this] { return forum_.requestCount() > 0; },
                 [dialog] { QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button_Abort")),
                                              Qt::LeftButton); });
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button_Go")), Qt::LeftButton);
    });
    w_->find<QAction>("Context_ALLCODE")->trigger();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Break Download ?")});
    size_t renewed = 0;
    for (int topic = 1; topic <= 30; ++topic) renewed += forum_.requestsFor(topic, 0) > 0 ? 1 : 0;
    if (yes) {
      EXPECT_LT(renewed, topics);
    } else {
      EXPECT_EQ(renewed, topics);
    }
    EXPECT_EQ(test::shownWindow(QStringLiteral("DlRenewCode")), nullptr);
  }
}

// "&re-new this Thread" fetches the topic of the post shown again, with
// "reload Thread " and its number on the status line meanwhile.
TEST_F(Refetch, RenewThisThreadWithItsStatusMessages) {
  openOnEditedBoard();
  // The grid on a post of topic 12.
  xbase::Table* table = main().postTable();
  uint32_t recno = 0;
  for (const test::Row& row : test::allRecords())
    if (row.post.topicNo == 12 && recno == 0) recno = row.recno;
  ASSERT_GT(recno, 0u);
  main().DOBROWSEREFRESH(false, recno);
  ASSERT_TRUE(main().currentPost().has_value());
  ASSERT_EQ(main().currentPost()->topicNo, 12);
  QStringList statuses;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString text = w_->find<QLabel>("StatusBar_Text")->text() + " [" +
                         w_->find<QLabel>("StatusBar_Icon")->property("iconName").toString() + "]";
    if (statuses.isEmpty() || statuses.back() != text) statuses << text;
  });
  watch.start(0);
  w_->find<QAction>("Context_RENEW")->trigger();
  watch.stop();
  EXPECT_TRUE(statuses.contains(QStringLiteral("reload Thread 12 [ICORELOAD]"))) << statuses.join(" | ").toStdString();
  EXPECT_EQ(statuses.back(), QStringLiteral(" []"));
  EXPECT_EQ(test::storedTopics()[12], tools::samplePostCount(edited_, 12));
  EXPECT_EQ(forum_.requestsFor(12, 0), 1u);
  EXPECT_EQ(table, main().postTable());
  EXPECT_EQ(main().currentPost()->recno, recno);
}

// "clean &all from HTML" shows the main window's thin progress bar and the
// busy cursor while it runs. When another program holds the post table it
// says "Error open DBF" with the table's path and changes nothing; while the
// table stays held the window says so, and choosing the forum again opens
// it once the other program has let go.
TEST_F(Refetch, CleaningShowsProgressAndSurvivesATableHeldElsewhere) {
  openOnEditedBoard();
  const std::vector<test::Row> before = test::allRecords();
  bool barShown = false, busy = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    barShown |= w_->find<QProgressBar>("ProgressBar_1")->isVisible();
    busy |= main().property("busyCursor").toBool();
  });
  watch.start(0);
  w_->find<QAction>("Context_CLEAN")->trigger();
  watch.stop();
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(busy);
  EXPECT_FALSE(w_->find<QProgressBar>("ProgressBar_1")->isVisible());
  EXPECT_FALSE(main().property("busyCursor").toBool());
  ASSERT_NE(main().postTable(), nullptr);
  EXPECT_EQ(main().postTable()->recCount(), before.size());

  // Another program takes the table the moment the cleaning lets it go.
  const std::string path = (home() / "FORUM.DBF").string();
  int go[2], ready[2], release[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The tables' files as this process had them open are the window's, not
    // the other program's: they are let go.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != go[0] && fd != ready[1] && fd != release[0]) ::close(fd);
    char c = 0;
    (void)!::read(go[0], &c, 1);
    try {
      auto held = xbase::Table::open(path, xbase::OpenMode::Exclusive);
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release[0], &c, 1);
      held->close();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      ::_exit(1);
    }
    ::_exit(0);
  }
  const std::vector<test::Row> cleaned = test::allRecords();
  bool taken = false;
  QStringList boxes;
  QTimer hold;
  QObject::connect(&hold, &QTimer::timeout, [&] {
    char c = 1;
    if (!taken && !main().postTable()) {
      taken = true;
      (void)!::write(go[1], &c, 1);
      (void)!::read(ready[0], &c, 1);
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
      box->setProperty("answered", true);
      boxes << box->text() + " / " + box->windowTitle();
      // The other program lets go once the window has said that it holds
      // the table.
      if (boxes.size() == 2) {
        (void)!::write(release[1], &c, 1);
        ::waitpid(child, nullptr, 0);
      }
      box->done(QMessageBox::Ok);
    }
  });
  hold.start(0);
  w_->find<QAction>("Context_CLEAN")->trigger();
  hold.stop();
  ASSERT_TRUE(taken);
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0], QStringLiteral("Error open DBF / ") + QString::fromStdString(path));
  EXPECT_TRUE(boxes[1].startsWith(QString::fromStdString(path) + " is held by another program")) << boxes[1].toStdString();
  EXPECT_EQ(main().postTable(), nullptr);
  // Choosing the forum again opens the table, as the cleaning left it.
  main().DOCHANGEFORUM();
  ASSERT_NE(main().postTable(), nullptr);
  const std::vector<test::Row> after = test::allRecords();
  ASSERT_EQ(after.size(), cleaned.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].post.body, cleaned[i].post.body) << i;
  EXPECT_FALSE(main().property("busyCursor").toBool());
}

}  // namespace
}  // namespace postkeep::ui
