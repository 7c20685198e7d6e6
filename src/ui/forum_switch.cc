// The forum selector, switching forums and the quick filter.
#include <QButtonGroup>
#include <QCoreApplication>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>
#include <filesystem>

#include "core/debug_log.h"
#include "core/forums.h"
#include "core/quick_filter.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "fetch/forum_table.h"
#include "ui/convert.h"
#include "ui/main_window.h"
#include "ui/post_model.h"
#include "ui/widgets.h"
#include "xbase/work_areas.h"

namespace postkeep::ui {
namespace {

// Forum rows are read relative to the working directory, which runGui sets to the program folder.
std::string programFolder() { return core::withSeparator(std::filesystem::current_path().string()); }

}  // namespace

void MainWindow::FILLCOMBOFORUM(const std::string& saved, const std::string& dbf, const std::string& cdx) {
  // The choice is one-based and stays on the first forum when the saved name matches none.
  int chosen = 1;
  {
    // Signals are blocked so that clearing and filling the combo never fire a forum change before
    // the list is complete.
    const QSignalBlocker quiet(combo_);
    combo_->clear();
  }
  core::Settings& s = core::settings();
  s.AWORKPHPBB.clear();
  const auto rows = core::forumRows(programFolder());
  if (!rows) {
    // The post table opened at start stays in use.
    DOBROWSEREFRESH();
    return;
  }
  {
    const QSignalBlocker quiet(combo_);
    for (const core::ForumRow& row : *rows) {
      combo_->addItem(qs(row.name));
      // AWORKPHPBB mirrors the combo entry for entry, and DOCHANGEFORUM indexes both with the same
      // number.
      s.AWORKPHPBB.push_back(row.name);
    }
  }
  // position is one-based, hence the minus one when it is used below.
  if (std::optional<core::ForumRow> match = core::chooseForum(*rows, saved)) chosen = match->position;
  if (s.AWORKPHPBB.empty()) {
    DOBROWSEREFRESH();
    return;
  }
  {
    const QSignalBlocker quiet(combo_);
    // The index is set silently; DOCHANGEFORUM is called explicitly below, so the switch happens
    // exactly once.
    combo_->setCurrentIndex(chosen - 1);
  }
  s.CWORKPHPBB = s.AWORKPHPBB[static_cast<size_t>(chosen - 1)];
  DOCHANGEFORUM(dbf, cdx);
  xbase::workAreas().select(fetch::kForumArea);
}

void MainWindow::DOCHANGEFORUM(const std::string&, const std::string&) {
  if (busyRefusal()) return;
  core::Settings& s = core::settings();
  // n is one-based; with no current item it is 0, which leaves CWORKPHPBB and the paths as they
  // were.
  const int n = combo_->currentIndex() + 1;
  core::SAYBARTEXT("", "ICONONE");
  if (n >= 1 && static_cast<size_t>(n) <= s.AWORKPHPBB.size()) s.CWORKPHPBB = s.AWORKPHPBB[static_cast<size_t>(n - 1)];

  // The view lets go of the post table before its area is closed and reopened for the new forum.
  detachPostTable();
  xbase::workAreas().closeArea(fetch::kForumArea);
  // The rows are read again and indexed by the combo position, so their order must match the order
  // used to fill the combo.
  if (const auto rows = core::forumRows(programFolder())) {
    if (n >= 1 && static_cast<size_t>(n) <= rows->size()) {
      const core::ForumRow& row = (*rows)[static_cast<size_t>(n - 1)];
      s.CWORKPATH = row.localPath;
      s.CWORKURL = row.url;
      s.CWORKSIGN = row.sign;
    }
  }
  // Creates the table and its index when missing, checks its structure and
  // opens it in MSGDATE order; reports a failure itself.
  try {
    core::openPostTable(s.CWORKPATH);
  } catch (const core::EndProgram& end) {
    // The table is held by another program while it is being created.
    QCoreApplication::exit(end.exitCode);
    return;
  }
  xbase::workAreas().select(fetch::kForumArea);

  // A new forum starts on quick filter 1, applied through CHANGEFILTER before the browse moves to
  // the last record.
  setQuickFilterValue(1);
  CHANGEFILTER();
  if (xbase::Table* table = postTable()) table->goBottom();
  pumpEvents();
  DOBROWSEREFRESH();
  pumpEvents();
  DOBROWSESETFOCUS();
  pumpEvents();
}

void MainWindow::DONEXTFORUM(const std::string& dbf, const std::string& cdx) {
  if (combo_->count() == 0) return;
  {
    const QSignalBlocker quiet(combo_);
    // Past the last forum the index wraps to the first: index 4 of 5 forums goes to 0.
    combo_->setCurrentIndex((combo_->currentIndex() + 1) % combo_->count());
  }
  DOCHANGEFORUM(dbf, cdx);
}

int MainWindow::quickFilterValue() const {
  const int value = radioButtons_->checkedId();
  // With no checked button checkedId gives -1, which is read as 1.
  return value >= 1 ? value : 1;
}

void MainWindow::setQuickFilterValue(int value) {
  const QSignalBlocker quiet(radioButtons_);
  if (QAbstractButton* button = radioButtons_->button(value)) button->setChecked(true);
  // appliedRadio_ records whichever button ends up checked; a value with no button leaves the
  // previous one checked and recorded.
  appliedRadio_ = quickFilterValue();
}

void MainWindow::CHANGEFILTER() {
  if (writingRunning()) {
    // A run is using the table's order and filter: the choice waits.
    setQuickFilterValue(appliedRadio_);
    core::SAYBARTEXT("busy: wait until the running work has ended", "TEXT");
    return;
  }
  appliedRadio_ = quickFilterValue();
  if (xbase::Table* table = postTable()) core::setQuickFilter(*table, core::quickFilterCell(appliedRadio_));
  DOBROWSEREFRESH();
}

void MainWindow::applyFilterText(std::string_view description) {
  xbase::Table* table = postTable();
  if (!table) return;
  // An unknown description is logged and the filter cleared, so the table shows every record
  // rather than keeping an old filter.
  if (!core::restoreFilter(*table, description)) {
    core::ONDUMMY({core::timeOfDay(), "applyFilter", "unknown filter", std::string(description)});
    table->clearFilter();
  }
  // The radio buttons follow the description only when it names a quick filter.
  if (std::optional<core::QuickFilterCell> cell = core::quickFilterFromDescription(description))
    setQuickFilterValue(cell->radio);
  const std::optional<PostRecord> post = currentPost();
  // The refresh keeps the current post, or passes 0 when there is none.
  DOBROWSEREFRESH(false, post ? post->recno : 0);
}

}  // namespace postkeep::ui
