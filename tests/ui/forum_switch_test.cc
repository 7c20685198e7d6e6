#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <fstream>

#include "core/settings.h"
#include "fetch/forum_table.h"
#include "ui/post_model.h"
#include "ui_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"
#include "core/forums.h"
#include "core/quick_filter.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::OpenWindow;
using test::ProgramFolder;

QStringList items(QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i).trimmed();
  return out;
}

std::string folderOf(const ProgramFolder& folder, const std::string& sub) { return folder.folder() + sub + "/"; }

// Rows marked deleted are neither listed nor counted: the second item is the
// third row of the table; the saved name chooses the later of two matches.
TEST(ForumSwitch, SelectorListsTheVisibleRowsAndTheSavedNameChooses) {
  ProgramFolder folder;
  test::writeForumList({{"HMG Forum", "hmg"},
                        {"Gone", "gone", true},
                        {"FiveWin", "fivewin"},
                        {"HMG Forum Archive", "archive"}});
  struct Case {
    const char* saved;
    const char* chosen;
  };
  const Case cases[] = {{"HMG", "archive"}, {"hmg forum   ", "hmg"}, {"FIVE", "fivewin"}, {"nothing", "hmg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    core::StartResult started = folder.start();
    started.ini.Forum = c.saved;
    OpenWindow w(started);
    QComboBox* combo = w.find<QComboBox>("Combo_PhpBB");
    EXPECT_EQ(items(combo), (QStringList{"HMG Forum", "FiveWin", "HMG Forum Archive"}));
    EXPECT_EQ(core::settings().AWORKPHPBB.size(), 3u);
    EXPECT_EQ(core::settings().CWORKPATH, folderOf(folder, c.chosen));
    EXPECT_EQ(core::settings().CWORKPHPBB, combo->currentText().toStdString());
    EXPECT_EQ(core::settings().CWORKPHPBB.size(), 40u);  // as stored, blank-padded
    ASSERT_NE(fetch::forumTable(), nullptr);
    EXPECT_EQ(fetch::forumTable()->path().parent_path().string() + "/", folderOf(folder, c.chosen));
  }
}

// Choosing the second item switches to the third row; next forum steps on
// and wraps; a folder without a post table gets an empty one with its index.
TEST(ForumSwitch, SwitchingAndNextForum) {
  ProgramFolder folder;
  test::writeForumList({{"HMG Forum", "hmg"}, {"Gone", "gone", true}, {"FiveWin", "fivewin"}, {"Xbase++", "xb"}});
  OpenWindow w(folder.start());
  QComboBox* combo = w.find<QComboBox>("Combo_PhpBB");
  ASSERT_EQ(combo->currentIndex(), 0);
  combo->setCurrentIndex(1);
  w->DOCHANGEFORUM();
  EXPECT_EQ(core::settings().CWORKPATH, folderOf(folder, "fivewin"));
  EXPECT_EQ(core::settings().CWORKURL, "http://127.0.0.1:9/viewtopic.php");
  for (const char* file : {"FORUM.DBF", "FORUM.FPT", "FORUM.CDX"})
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "fivewin" / file)) << file;
  EXPECT_EQ(fetch::forumTable()->order(), "MSGDATE");

  w.find<QAction>("Context_NEXTFORUM")->trigger();
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(core::settings().CWORKPATH, folderOf(folder, "xb"));
  w->DONEXTFORUM();
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(core::settings().CWORKPATH, folderOf(folder, "hmg"));
}

// A switch sets the quick filter back to "&No Filter"; keyword and author
// carry over to the new forum.
TEST(ForumSwitch, QuickFilterIsResetButKeywordAndAuthorStay) {
  ProgramFolder folder;
  test::writeForumList({{"HMG Forum", "hmg"}, {"FiveWin", "fivewin"}});
  OpenWindow w(folder.start());
  core::settings().CWORKKEYWORD = "kestrel";
  core::settings().CWORKAUTHOR = "ann";
  w.find<QRadioButton>("RadioGroup_1_3")->click();
  EXPECT_EQ(w->quickFilterValue(), 3);
  EXPECT_FALSE(fetch::forumTable()->filterText().empty());
  w->DONEXTFORUM();
  EXPECT_EQ(w->quickFilterValue(), 1);
  EXPECT_TRUE(w.find<QRadioButton>("RadioGroup_1_1")->isChecked());
  EXPECT_EQ(core::settings().CWORKKEYWORD, "kestrel");
  // Keyword and author alone still filter.
  EXPECT_EQ(fetch::forumTable()->filterText(), core::quickFilterDescription({1, true, true}));
  core::settings().CWORKKEYWORD.clear();
  core::settings().CWORKAUTHOR.clear();
}

// A post table that cannot be opened leaves an empty grid and empty fields
// after the message with its path; nothing is changed on disk and the user
// can switch to another forum.
TEST(ForumSwitch, DamagedPostTableLeavesTheWindowUsable) {
  ProgramFolder folder;
  test::writeForumList({{"HMG Forum", "hmg"}, {"Broken", "broken"}});
  const core::StartResult started = folder.start();
  // The broken forum: its table and index made, then the table's header
  // overwritten with bytes that are no DBF header.
  const std::filesystem::path broken = folder.path() / "broken";
  ASSERT_TRUE(core::openPostTable(broken.string()));
  xbase::workAreas().closeArea(1);
  const std::string garbage(600, 'x');
  std::ofstream(broken / "FORUM.DBF", std::ios::binary | std::ios::trunc) << garbage;
  auto snapshot = [&broken] {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(broken))
      files[e.path().filename().string()] = test::readFile(e.path());
    return files;
  };
  const auto before = snapshot();

  OpenWindow w(started);
  test::appendPosts(test::samplePosts(5));
  w->DOBROWSEREFRESH();
  QComboBox* combo = w.find<QComboBox>("Combo_PhpBB");
  combo->setCurrentIndex(1);
  BoxWatcher boxes;
  w->DOCHANGEFORUM();
  test::settle();
  ASSERT_FALSE(boxes.boxes.empty());
  for (const test::Box& b : boxes.boxes) {
    // The message as always, the reason on the next line.
    EXPECT_EQ(b.text.section(QLatin1Char('\n'), 0, 0).trimmed(), QStringLiteral("Error open DBF"));
    EXPECT_TRUE(b.text.section(QLatin1Char('\n'), 1).contains(QStringLiteral("not read by this program")))
        << b.text.toStdString();
    EXPECT_EQ(b.title, QString::fromStdString((broken / "FORUM.DBF").string()));
  }
  EXPECT_EQ(fetch::forumTable(), nullptr);
  EXPECT_EQ(w.find<QTableView>("Browse_Main")->model()->rowCount(), 0);
  EXPECT_EQ(w.find<QLineEdit>("Text_AUTHOR")->text(), QString());
  EXPECT_EQ(w.find<QLineEdit>("Text_TREADNO")->text(), QStringLiteral("0"));
  EXPECT_EQ(snapshot(), before);

  // Everything that needs a table quietly does nothing.
  boxes.boxes.clear();
  w->HEADSORT(2);
  w->DOUSERINFO();
  w->renewThread();
  w->openTopicLink();
  w->CHANGEFILTER();
  w->FORUM_STORE();
  EXPECT_TRUE(boxes.boxes.empty());

  // Back to the good forum.
  combo->setCurrentIndex(0);
  w->DOCHANGEFORUM();
  ASSERT_NE(fetch::forumTable(), nullptr);
  EXPECT_EQ(w.find<QTableView>("Browse_Main")->model()->rowCount(), 5);
}

// A run that closed the post table could not open it again (another program
// holds it): the grid is empty, the user is told, and choosing the forum
// again opens it.
TEST(ForumSwitch, PostTableHeldAfterARun) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  test::appendPosts(test::samplePosts(4));
  w->DOBROWSEREFRESH();
  const std::string path = fetch::forumTable()->path().string();
  xbase::workAreas().closeArea(1);
  BoxWatcher boxes;
  w.session->downloadView().postTableClosed(path);
  EXPECT_EQ(w.find<QTableView>("Browse_Main")->model()->rowCount(), 0);
  EXPECT_EQ(w.find<QLineEdit>("Text_AUTHOR")->text(), QString());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromStdString(path + " is held by another program.")));
  w->DOCHANGEFORUM();
  EXPECT_EQ(w.find<QTableView>("Browse_Main")->model()->rowCount(), 4);
}

}  // namespace
}  // namespace postkeep::ui
