// Helpers of the dialog tests: the main window on a program folder whose
// first forum ("HMG Forum") is a sample forum on the loopback address, and
// steps that run once a window has opened (the calls that open dialogs
// return only when they have closed).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/sample_forum.h"
#include "ui_support.h"

namespace postkeep::ui::test {

// Runs `step` from the event loop as soon as a visible top-level window of
// this name exists (once).
void whenShown(const QString& name, std::function<void(QWidget*)> step);
// Runs `step` from the event loop as soon as `ready` answers true (once).
void when(std::function<bool()> ready, std::function<void()> step);
// Forgets the steps still waiting (at the end of a test).
void dropPendingSteps();
// Makes the window the active one (a new window becomes active only later on
// the offscreen platform, and shortcuts go to the active one) and types the
// key into it.
void keyTo(QWidget* window, Qt::Key key);
// The visible top-level window of that name.
QWidget* shownWindow(const QString& name);
// The control of that name in the visible top-level window of that name.
template <class T>
T* control(const char* window, const char* name) {
  QWidget* w = shownWindow(QString::fromLatin1(window));
  return w ? w->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// Topic numbers of the posts in the post table, and how many each has.
std::map<int64_t, int> storedTopics();

// A program folder whose forum "HMG Forum" is the sample forum (time-outs
// of 5 s), with the main window open on it.
class ForumWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the main window on a new program folder, with `jobs` requests in
  // flight at most; further postkeep.ini lines may be given.
  void openWindow(int jobs = 4, const std::string& moreSettings = {});
  const std::filesystem::path& home() const { return folder_->path(); }
  MainWindow& main() { return **w_; }
  // The posts the sample board has in these topics.
  static int postsIn(int first, int last, const tools::SampleBoard& board = {});

  std::unique_ptr<ProgramFolder> folder_;
  tools::SampleForum forum_;
  std::unique_ptr<OpenWindow> w_;
};

// Runs a program (stdout captured, stderr to the log of the test) and
// returns its exit code.
int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace postkeep::ui::test
