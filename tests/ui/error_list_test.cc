#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <set>

#include "core/settings.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/http_request.h"
#include "fetch/page_fetcher.h"
#include "tools/http_curl.h"
#include "tools/sample_forum.h"
#include "ui/error_list_window.h"
#include "ui_support.h"
#include "xbase/table.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::OpenWindow;
using test::ProgramFolder;

QWidget* listLog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("ListLog") && w->isVisible()) return w;
  return nullptr;
}

// Runs `inside` once the error list window is open (its call does not return
// before it closes).
void whenListOpens(std::function<void(QWidget*)> inside) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, inside] {
    if (QWidget* window = listLog()) {
      poll->stop();
      poll->deleteLater();
      inside(window);
    }
  });
  poll->start(5);
}

// F11 fills the list with its three test entries and shows it right of the
// main window; a second request while it is open only focuses it; Escape
// closes it.
TEST(ErrorList, TestEntriesInTheWindowRightOfTheMainWindow) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  bool checked = false;
  whenListOpens([&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Error List"));
    EXPECT_EQ(window->width(), 300);
    EXPECT_EQ(window->height(), w->height());
    EXPECT_EQ(window->x(), w->frameGeometry().x() + w->frameGeometry().width());
    auto* list = window->findChild<QListWidget*>(QStringLiteral("List_1"));
    ASSERT_NE(list, nullptr);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    EXPECT_EQ(items, (QStringList{"Test1", "Test2", "Test3"}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("Button_1"))->text(),
              QStringLiteral("&re-Read all listed Thread"));
    fetch::LISTLOG({{"other", 1, 0}});  // only focuses the open window
    EXPECT_EQ(list->count(), 3);
    QTest::keyClick(window, Qt::Key_Escape);
    checked = true;
  });
  w.key(Qt::Key_F11);
  EXPECT_TRUE(checked);
  EXPECT_EQ(listLog(), nullptr);
  EXPECT_EQ(fetch::errorList().size(), 3u);  // LISTBOX shows a copy and keeps the list
}

TEST(ErrorList, EmptyListGivesTheSelfClosingBox) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  fetch::DOERRORLOG("CLEAR");
  BoxWatcher boxes;
  QTest::mouseClick(w.find<QWidget>("StatusBar_Icon"), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("no Error List"));
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("RESULT"));
}

// "re-Read all listed Thread" fetches every listed topic again, from the last
// entry up, empties the list as it goes and closes the window.
TEST(ErrorList, ReReadFetchesTheListedTopics) {
  ProgramFolder folder;
  tools::SampleForum forum;
  forum.start();
  tools::installCurlHttp();
  OpenWindow w(folder.start());
  core::settings().CWORKURL = forum.topicUrl();
  core::settings().CWORKSIGN = "?&t=";
  ASSERT_EQ(fetch::forumTable()->recCount(), 0u);

  std::vector<fetch::ErrorEntry> entries = {{"topic 3 failed", 0, 3}, {"topic 5 failed", 0, 5}};
  std::vector<int> countsSeen;
  whenListOpens([&](QWidget* window) {
    auto* list = window->findChild<QListWidget*>(QStringLiteral("List_1"));
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved,
                     [&countsSeen, list] { countsSeen.push_back(list->count()); });
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button_1")), Qt::LeftButton);
  });
  BoxWatcher boxes;
  fetch::LISTLOG(entries);
  EXPECT_EQ(listLog(), nullptr);
  EXPECT_EQ(countsSeen, (std::vector<int>{1, 0}));
  std::set<int64_t> topics;
  for (const test::Row& row : test::allRecords()) topics.insert(row.post.topicNo);
  EXPECT_EQ(topics, (std::set<int64_t>{3, 5}));
  EXPECT_EQ(static_cast<int>(fetch::forumTable()->recCount()),
            tools::samplePostCount({}, 3) + tools::samplePostCount({}, 5));
  forum.stop();
  fetch::setHttpFactory(nullptr);
}

}  // namespace
}  // namespace postkeep::ui
