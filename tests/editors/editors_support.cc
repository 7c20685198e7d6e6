/*
 * Drives the program inside the test process for the editor tests. A Desk starts a program folder,
 * opens the main window at design size and registers the editors; restart tears this down in order
 * and starts again on the same folder. Editor windows run their own event loop, so whileOpen and
 * DialogAnswer watch with 5 ms timers that fire inside that loop and hand the window found to a
 * script. The table helpers open tables exclusively by a path relative to the current directory.
 */
#include "editors_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <filesystem>

#include "editors/controls.h"
#include "editors/forum_editor.h"
#include "editors/register.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::editors::test {

Desk::Desk(const std::vector<std::string>& switches) {
  // Cleared first so a picker start folder remembered by an earlier Desk in the same process does
  // not carry over.
  resetPickerStartFolder();
  const core::StartResult started = folder_.start(switches);
  open_ = std::make_unique<ui::test::OpenWindow>(started, !switches.empty());
  window().resize(ui::kDesignWidth, ui::kDesignHeight);
  ui::test::settle();
  registerEditors();
}

Desk::~Desk() { open_.reset(); }

void Desk::restart() {
  // The window goes first, then every work area is closed and the run finished, so no table of the
  // folder is open when start runs on it again.
  open_.reset();
  xbase::workAreas().closeAll();
  core::finishRun();
  const core::StartResult started = folder_.start();
  open_ = std::make_unique<ui::test::OpenWindow>(started, false);
  window().resize(ui::kDesignWidth, ui::kDesignHeight);
  ui::test::settle();
  registerEditors();
}

void Desk::menu(const char* action) {
  QAction* a = window().findChild<QAction*>(QString::fromLatin1(action));
  // ASSERT_NE returns from this function on failure, so a missing action is reported by its name
  // and never triggered.
  ASSERT_NE(a, nullptr) << action;
  a->trigger();
}

bool Desk::edit(const char* action, const char* name, const std::function<void(QWidget&)>& script) {
  return whileOpen(name, [&] { menu(action); }, script);
}

bool whileOpen(const char* name, const std::function<void()>& open, const std::function<void(QWidget&)>& script) {
  bool ran = false;
  QTimer poll;
  poll.setInterval(5);
  // The timer starts before open() because open() blocks in the window's loop, and its ticks run
  // the script there; stopping it once the window shows makes the script run once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    LoopWindow* w = openWindow(QString::fromLatin1(name));
    if (!w) return;
    poll.stop();
    ran = true;
    QApplication::setActiveWindow(w);
    w->activateWindow();
    ui::test::settle();
    script(*w);
    // Looked up again because the script may have closed the window itself; closing it is what
    // lets open() return.
    if (LoopWindow* still = openWindow(QString::fromLatin1(name))) still->close();
  });
  poll.start();
  open();
  // Also covers a window that never opened, where open() returns at once and ran stays false.
  poll.stop();
  ui::test::settle();
  return ran;
}

void press(QWidget& window, const char* button) {
  control<QToolButton>(window, button)->click();
  ui::test::settle();
}

void keys(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QApplication::setActiveWindow(&window);
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
  QTest::keyClick(target, key, modifiers);
  // A button pressed by its access key clicks a moment later.
  if (modifiers & Qt::AltModifier) QTest::qWait(150);
  ui::test::settle();
}

QString focusName() {
  QWidget* w = QApplication::focusWidget();
  return w ? w->objectName() : QString();
}

DialogAnswer::DialogAnswer(const char* name, std::function<void(QWidget&)> answer)
    : name_(QString::fromLatin1(name)), answer_(std::move(answer)) {
  connect(&timer_, &QTimer::timeout, this, &DialogAnswer::poll);
  timer_.start(5);
}

void DialogAnswer::poll() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The answered property marks a dialog once, so one still visible on a later tick, or while
    // answer_ runs, is not answered twice.
    if (w->objectName() != name_ || !w->isVisible() || w->property("answered").toBool()) continue;
    w->setProperty("answered", true);
    ++answered;
    answer_(*w);
  }
}

std::vector<TableRow> tableRows(const char* file, const std::vector<const char*>& fields) {
  std::vector<TableRow> rows;
  auto table = xbase::Table::open(std::filesystem::current_path() / file, xbase::OpenMode::Exclusive);
  // Record numbers start at 1 and every record is read, deleted ones included, which is why each
  // row carries its deletion mark.
  for (uint32_t r = 1; r <= table->recCount(); ++r) {
    table->goTo(r);
    TableRow row;
    for (const char* field : fields) row.values.push_back(table->getString(field));
    row.deleted = table->deleted();
    rows.push_back(std::move(row));
  }
  return rows;
}

void appendRows(const char* file, const std::vector<const char*>& fields,
                const std::vector<std::vector<std::string>>& rows) {
  auto table = xbase::Table::open(std::filesystem::current_path() / file, xbase::OpenMode::Exclusive);
  for (const auto& row : rows) {
    ASSERT_TRUE(table->appendBlank());
    // Each row needs at least as many values as there are fields; each record is committed on its
    // own.
    for (size_t i = 0; i < fields.size(); ++i) table->setString(fields[i], row[i]);
    table->commit();
  }
  table->close();
}

void emptyTable(const char* file) {
  const std::filesystem::path path = std::filesystem::current_path() / file;
  std::vector<xbase::FieldDef> fields;
  {
    auto table = xbase::Table::open(path, xbase::OpenMode::Exclusive);
    fields = table->fields();
  }
  std::filesystem::remove(path);
  xbase::Table::create(path, fields);
}

RowColours rowColours(QTableView* list, int row, int column) {
  const QModelIndex index = list->model()->index(row, column);
  return {list->model()->data(index, Qt::BackgroundRole).value<QColor>(),
          list->model()->data(index, Qt::ForegroundRole).value<QColor>()};
}

std::string runCommand(const std::string& command) {
  std::string out;
  // Only standard output is read, and a failed popen gives an empty string; lines longer than the
  // buffer arrive in pieces and are joined.
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

}  // namespace postkeep::editors::test
