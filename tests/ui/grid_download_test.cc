// The grid while a range download writes the post table.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include "core/settings.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/http_request.h"
#include "fetch/page_fetcher.h"
#include "fetch/parser_state.h"
#include "fetch/range_download.h"
#include "tools/http_curl.h"
#include "tools/sample_forum.h"
#include "ui/post_model.h"
#include "ui_support.h"
#include "xbase/table.h"

namespace postkeep::ui {
namespace {

using test::OpenWindow;
using test::ProgramFolder;

// Every record in physical order, every field as stored.
std::vector<std::string> dumpTable() {
  std::vector<std::string> rows;
  for (const test::Row& row : test::allRecords()) {
    const test::Post& p = row.post;
    rows.push_back(std::to_string(p.topicNo) + "|" + std::to_string(p.noOfMsg) + "|" + p.date + "|" + p.time + "|" +
                   p.author + "|" + p.topic + "|" + p.link + "|" + p.info1 + "|" + p.info2 + "|" + p.code + "|" +
                   p.body + (row.deleted ? "|deleted" : ""));
  }
  return rows;
}

void download(const tools::SampleForum& forum, int64_t first, int64_t last) {
  core::settings().CWORKURL = forum.topicUrl();
  core::settings().CWORKSIGN = "?&t=";
  fetch::fetchFlags() = {};
  fetch::runRangeDownload(first, last, 0);
  fetch::errorList().clear();
}

// Moves through the grid after every topic the download stores, and checks
// that the table's record is where the download left it.
class ScrollingView : public WindowDownloadView {
 public:
  ScrollingView(MainWindow& window) : WindowDownloadView(window) {}
  void unitDone(int64_t, int64_t) override {
    MainWindow& w = mainWindow();
    xbase::Table* table = fetch::forumTable();
    const uint32_t before = table->recNo();
    const std::string order = table->order();
    QTableView* grid = w.browse();
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_Up, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_End}) {
      QTest::keyClick(grid, key);
      grid->viewport()->repaint();
      w.pumpEvents();
      ++moves;
    }
    if (table->recNo() != before || table->order() != order) ++moved;
  }
  int moves = 0;
  int moved = 0;
};

TEST(GridDuringDownload, ScrollingLeavesTheTableAsWithoutAWindow) {
  tools::SampleForum forum;
  forum.start();
  tools::installCurlHttp();

  std::vector<std::string> reference;
  {
    ProgramFolder plain;
    ASSERT_TRUE(plain.start().postTableOpen);
    fetch::resetStoreState();
    download(forum, 1, 10);
    download(forum, 11, 40);
    reference = dumpTable();
  }
  ASSERT_GT(reference.size(), 40u);

  ProgramFolder folder;
  OpenWindow w(folder.start());
  fetch::resetStoreState();
  download(forum, 1, 10);  // rows to scroll through
  PostModel* model = w->postModel();
  const int rowsBefore = model->rowCount();
  ASSERT_GT(rowsBefore, 10);
  ScrollingView view(*w);
  fetch::setDownloadView(&view);
  w->browse()->setFocus();
  download(forum, 11, 40);
  fetch::setDownloadView(&w.session->downloadView());
  EXPECT_EQ(view.moves, 150);
  EXPECT_EQ(view.moved, 0);
  EXPECT_EQ(dumpTable(), reference);
  // The refresh at the end shows every post, the newest selected.
  while (!model->complete()) QCoreApplication::processEvents();
  EXPECT_EQ(model->rowCount(), static_cast<int>(reference.size()));
  EXPECT_EQ(w->browse()->currentIndex().row(), model->rowCount() - 1);
  forum.stop();
  fetch::setHttpFactory(nullptr);
}

// "&re-new this Thread" fetches the selected post's topic again and brings
// the grid back to that post.
TEST(LongRuns, RenewingTheSelectedThread) {
  tools::SampleForum forum;
  forum.start();
  tools::installCurlHttp();
  ProgramFolder folder;
  OpenWindow w(folder.start());
  test::Post stale;
  stale.topicNo = 7;
  stale.topic = "an old title";
  stale.body = "an old body";
  const int posts = tools::samplePostCount({}, 7);
  ASSERT_GT(posts, 1);
  test::appendPosts({stale});
  w->DOBROWSEREFRESH();
  core::settings().CWORKURL = forum.topicUrl();
  core::settings().CWORKSIGN = "?&t=";
  fetch::resetStoreState();
  w.find<QAction>("Context_RENEW")->trigger();
  test::settle();
  EXPECT_EQ(static_cast<int>(fetch::forumTable()->recCount()), posts + 1);
  EXPECT_EQ(w->postModel()->rowCount(), static_cast<int>(fetch::forumTable()->recCount()));
  EXPECT_EQ(w->currentPost()->recno, 1u);
  EXPECT_EQ(w.find<QLabel>("StatusBar_Icon")->property("iconName").toString(), QString());
  forum.stop();
  fetch::setHttpFactory(nullptr);
}

// "clean &all from HTML" closes and opens the post table again: the grid lets
// go of it meanwhile and shows every post afterwards, on the same post.
TEST(LongRuns, CleaningTheBodies) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  std::vector<test::Post> posts = test::samplePosts(20);
  for (test::Post& p : posts) p.body += " Fish &amp; chips.";
  test::appendPosts(posts);
  w->DOBROWSEREFRESH();
  test::selectRow(*w, 5);
  const uint32_t selected = w->currentPost()->recno;
  w.find<QAction>("Context_CLEAN")->trigger();
  test::settle();
  ASSERT_NE(fetch::forumTable(), nullptr);
  EXPECT_EQ(w->postModel()->table(), fetch::forumTable());
  EXPECT_EQ(w->postModel()->rowCount(), 20);
  EXPECT_EQ(w->currentPost()->recno, selected);
  EXPECT_NE(w->currentPost()->body.find("Fish & chips."), std::string::npos) << w->currentPost()->body;
  EXPECT_FALSE(w.find<QWidget>("ProgressBar_1")->isVisible());
}

}  // namespace
}  // namespace postkeep::ui
