/*
 * Tests the range download dialog and the two break handlers through a view that records every
 * dialog call. DOWNLOADRANGE proposes a first topic and a last one 100 higher. It removes the
 * forum table's filter while the dialog shows and applies it again afterwards. It only focuses a
 * dialog that is already open, and reports a missing table in a message box. The break handlers
 * close idle dialogs and ask before stopping a running code refresh. Each test gets a temporary
 * folder, fresh settings, hidden deleted records and this view, all undone in TearDown.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/forums.h"
#include "core/settings.h"
#include "download_support.h"
#include "fetch/code_refresh.h"
#include "fetch/download_view.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/range_download.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

namespace fs = std::filesystem;

// A view that records the dialog calls.
class DialogView : public DownloadView {
 public:
  // Records the proposed range and the grid target, then runs onShow so a test can check state
  // while the dialog is up.
  void showRangeDialog(int64_t first, int64_t last, uint32_t bottom) override {
    shown = {first, last, static_cast<int64_t>(bottom)};
    if (onShow) onShow();
  }
  // A window exists only when the test has put its name into open.
  bool windowExists(std::string_view window) override { return open.count(std::string(window)) > 0; }
  // Closing records the name and removes it from open, so a second check sees it gone.
  void closeWindow(std::string_view window) override {
    closed.emplace_back(window);
    open.erase(std::string(window));
  }
  void focusControl(std::string_view window, std::string_view control) override {
    focused = std::string(window) + "." + std::string(control);
  }
  void applyFilter(std::string_view expression) override { applied = std::string(expression); }

  std::vector<int64_t> shown;
  std::set<std::string> open;
  std::vector<std::string> closed;
  std::string focused, applied;
  std::function<void()> onShow;
};

class RangeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so separate runs and tests do not
    // share files.
    dir_ = fs::temp_directory_path() / ("pk_dialog_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    core::resetSettings(dir_.string());
    xbase::setHideDeleted(true);
    setDownloadView(&view_);
  }
  void TearDown() override {
    xbase::workAreas().closeAll();
    setDownloadView(nullptr);
    fs::remove_all(dir_);
  }

  // Opens the post table and appends one committed record per topic, each with a distinct TTIME.
  void openTable(std::initializer_list<int> topics) {
    ASSERT_TRUE(core::openPostTable(dir_.string()));
    xbase::Table* t = forumTable();
    int minute = 0;
    for (int topic : topics) {
      ASSERT_TRUE(t->appendBlank());
      t->setNumber("TOPICNO", topic);
      // Minutes count up from 10, giving 10:10:00, 10:11:00 and so on.
      t->setString("TTIME", "10:" + std::to_string(10 + minute++) + ":00");
      t->commit();
    }
  }

  fs::path dir_;
  DialogView view_;
  testing::RecordingUi ui_;
};

TEST_F(RangeDialogTest, ProposesTheHundredAroundTheHighestTopic) {
  // `bottom`: the record the grid goes to after the run, the last in DUPECHECK
  // order (none in an empty table).
  struct Case {
    std::initializer_list<int> topics;
    int64_t first;
    int64_t bottom;
  } cases[] = {{{}, 1, 0},     {{30, 7}, 1, 1}, {{500, 12}, 450, 1},
               {{51}, 1, 1},   {{52}, 2, 1},    {{500, 120000, 99999, 100001}, 119950, 3}};
  for (const auto& c : cases) {
    // Each case closes the table and empties the folder, so it starts from a new table.
    xbase::workAreas().closeAll();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    openTable(c.topics);
    // The flags are preset so the checks below show what the dialog leaves them as: no stop
    // request, stop box pending.
    fetchFlags() = {true, false};
    DOWNLOADRANGE();
    ASSERT_EQ(view_.shown.size(), 3u);
    EXPECT_EQ(view_.shown[0], c.first);
    EXPECT_EQ(view_.shown[1], c.first + 100);
    EXPECT_EQ(view_.shown[2], c.bottom);
    EXPECT_FALSE(fetchFlags().stopRequest);
    EXPECT_TRUE(fetchFlags().stopBoxPending);
  }
}

TEST_F(RangeDialogTest, FilterIsRemovedForTheDialogAndAppliedAgain) {
  openTable({3});
  forumTable()->setFilter([](const xbase::RecordView&) { return true; }, "TOPICNO > 1");
  // While the dialog shows, the table must have no filter.
  view_.onShow = [&] { EXPECT_FALSE(forumTable()->hasFilter()); };
  DOWNLOADRANGE();
  EXPECT_EQ(view_.applied, "TOPICNO > 1");
}

TEST_F(RangeDialogTest, SecondDialogOnlyFocusesAndNoTableSaysSo) {
  openTable({});
  // With a dialog named DlRange already open, no new dialog is shown and its download button gets
  // the focus.
  view_.open.insert("DlRange");
  DOWNLOADRANGE();
  EXPECT_TRUE(view_.shown.empty());
  EXPECT_EQ(view_.focused, "DlRange.Button_Download");
  view_.open.clear();
  // With no table open, nothing is shown and a single message box asks for the table.
  xbase::workAreas().closeAll();
  DOWNLOADRANGE();
  EXPECT_TRUE(view_.shown.empty());
  ASSERT_EQ(ui_.boxes().size(), 1u);
  EXPECT_EQ(ui_.boxes()[0].text, "need DBF");
}

TEST_F(RangeDialogTest, EscapeClosesTheIdleDialogsAndAsksWhileNotIdle) {
  view_.open = {"DlRange", "DlRenewCode"};
  // With no refresh running, both handlers close their dialog without asking.
  dlrange::BREAKDOWNLOAD();
  dlallcod::BREAKDOWNLOAD();
  EXPECT_EQ(view_.closed, (std::vector<std::string>{"DlRange", "DlRenewCode"}));
  EXPECT_TRUE(ui_.questions.empty());

  // A running code refresh asks; "No" lets it go on, "Yes" stops it.
  codeRefreshFlags() = {false, true};
  ui_.yes = false;
  dlallcod::BREAKDOWNLOAD();
  EXPECT_FALSE(codeRefreshFlags().stopRequest);
  EXPECT_TRUE(codeRefreshFlags().running);
  ui_.yes = true;
  dlallcod::BREAKDOWNLOAD();
  EXPECT_TRUE(codeRefreshFlags().stopRequest);
  EXPECT_FALSE(codeRefreshFlags().running);
  EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Break Download ?", "Break Download ?"}));
  // Reset so later tests start with default flags.
  codeRefreshFlags() = {};
}

}  // namespace
}  // namespace postkeep::fetch
