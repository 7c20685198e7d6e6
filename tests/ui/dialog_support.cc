/*
 * Helpers for the dialog tests. Steps are polled until a window appears, keys are typed into
 * windows, and windows are found by name. Stored posts are counted per topic, and a subprocess's
 * output is captured. Every waiting step hangs on one owner QObject, so dropPendingSteps removes
 * them all at once. The fixture starts the sample forum, resets the global fetch state and writes
 * postkeep.ini before it opens the main window.
 */
#include "dialog_support.h"

#include <sys/wait.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <map>

#include "fetch/code_refresh.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/parser_state.h"
#include "fetch/http_request.h"
#include "fetch/page_source.h"
#include "tools/http_curl.h"
#include "xbase/table.h"

namespace postkeep::ui::test {

namespace {

// The owner is created lazily under qApp. The QPointer turns null once the owner is deleted, so
// the next call makes a new one.
QPointer<QObject>& stepOwner() {
  static QPointer<QObject> owner;
  if (!owner) owner = new QObject(qApp);
  return owner;
}

}  // namespace

// Deleting the owner deletes its timers, so their steps never run.
void dropPendingSteps() { delete stepOwner().data(); }

void when(std::function<bool()> ready, std::function<void()> step) {
  auto* poll = new QTimer(stepOwner());
  QObject::connect(poll, &QTimer::timeout, [poll, ready = std::move(ready), step = std::move(step)] {
    // This skips a timeout that is delivered after the timer has stopped.
    if (!poll->isActive() || !ready()) return;
    // The timer stops before step runs, so a step that opens a modal dialog, which runs a nested
    // loop, cannot fire again.
    poll->stop();
    poll->deleteLater();
    step();
  });
  poll->start(5);
}

void whenShown(const QString& name, std::function<void(QWidget*)> step) {
  when([name] { return shownWindow(name) != nullptr; }, [name, step = std::move(step)] { step(shownWindow(name)); });
}

void keyTo(QWidget* window, Qt::Key key) {
  QApplication::setActiveWindow(window);
  QTest::keyClick(window, key);
}

QWidget* shownWindow(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

std::map<int64_t, int> storedTopics() {
  std::map<int64_t, int> topics;
  for (const Row& row : allRecords())
    if (!row.deleted) ++topics[row.post.topicNo];
  return topics;
}

void ForumWindowTest::SetUp() {
  forum_.start();
  tools::installCurlHttp();
}

void ForumWindowTest::TearDown() {
  // Pending steps go first, so none runs against a window or folder being torn down.
  dropPendingSteps();
  w_.reset();
  folder_.reset();
  forum_.stop();
  fetch::setHttpFactory(nullptr);
  fetch::setPageSourceFactory(nullptr);
}

void ForumWindowTest::openWindow(int jobs, const std::string& moreSettings) {
  w_.reset();
  folder_.reset();
  // Faults, log, latency and the global fetch state are reset, so each window starts fresh.
  forum_.clearFaults();
  forum_.clearLog();
  forum_.setLatency(0);
  fetch::fetchFlags() = {};
  fetch::codeRefreshFlags() = {};
  fetch::errorList().clear();
  fetch::resetStoreState();
  folder_ = std::make_unique<ProgramFolder>();
  // The ini file is written before start so the new window reads it.
  std::ofstream(folder_->path() / "postkeep.ini")
      << "[Settings]\nCheckHost=\nForumUrl1=" << forum_.topicUrl() << "\nRequestTimeout=5\nConnectTimeout=5\nJobs="
      << jobs << "\n"
      << moreSettings;
  w_ = std::make_unique<OpenWindow>(folder_->start());
}

int ForumWindowTest::postsIn(int first, int last, const tools::SampleBoard& board) {
  int n = 0;
  // The range is inclusive: postsIn(3, 5) sums topics 3, 4 and 5.
  for (int t = first; t <= last; ++t) n += tools::samplePostCount(board, t);
  return n;
}

int runProgram(const std::vector<std::string>& argv, std::string* out) {
  std::string command;
  for (const std::string& a : argv) {
    std::string quoted = "'";
    // Each argument is single-quoted for the shell, and a quote inside becomes '\'': it's becomes
    // 'it'\''s'.
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += quoted + "' ";
  }
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  const int status = ::pclose(p);
  // Returns -1 when popen fails or the child did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace postkeep::ui::test
