// The real program under Xvfb, driven with xdotool: hot keys, Escape, a
// second copy, the end. Skipped when Xvfb or xdotool is missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialog_support.h"
#include "tools/sample_forum.h"
#include "ui_support.h"

extern char** environ;

namespace postkeep::ui {
namespace {

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its own environment.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit code, or -1 when the child still runs after `seconds`.
  int wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool running() {
    int status = 0;
    return !exited_ && ::waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Runs a command on the display; its output without the last line break.
std::string run(const std::string& display, const std::string& command) {
  std::string full = "DISPLAY=" + display + " " + command + " 2>/dev/null";
  std::string out;
  if (FILE* p = ::popen(full.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Waits for a window of this name (a regular expression) and returns its id.
std::string findWindow(const std::string& display, const std::string& name, int seconds = 60) {
  return run(display, "timeout " + std::to_string(seconds) + " xdotool search --sync --onlyvisible --name '" + name +
                          "' | head -n 1");
}

bool windowGone(const std::string& display, const std::string& name, int seconds = 10) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (run(display, "xdotool search --onlyvisible --name '" + name + "'").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void key(const std::string& display, const std::string& window, const std::string& keys) {
  run(display, "xdotool windowfocus --sync " + window + " key --delay 50 " + keys);
}

// Our own X server on a free display, and the environment the program runs
// with on it: its own runtime folder in the program folder.
struct Display {
  explicit Display(const test::ProgramFolder& folder) {
    const std::string runtime = folder.folder() + "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    int fds[2];
    if (::pipe(fds) != 0) return;
    xvfb = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{});
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return;
    name = ":" + number;
    env = {"DISPLAY=" + name, "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb", "POSTKEEP_CHECKHOST=",
           "HOME=" + folder.folder()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  }
  std::unique_ptr<Child> xvfb;
  std::string name;  // empty when Xvfb did not start
  std::vector<std::string> env;
};

TEST(RealProgram, HotKeysEscapeSecondCopyAndExit) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  test::ProgramFolder folder;
  const Display screen(folder);
  ASSERT_FALSE(screen.name.empty()) << "Xvfb did not start";
  const std::string& display = screen.name;
  const std::vector<std::string>& env = screen.env;

  Child first({POSTKEEP_GUI_PROGRAM, "--home", folder.folder(), "/D"}, env);
  const std::string main = findWindow(display, "^Postkeep v0.4.4$");
  ASSERT_FALSE(main.empty()) << "the main window did not show";

  // Ctrl+U without an author filter: the message box, closed with Enter.
  key(display, main, "ctrl+u");
  const std::string box = findWindow(display, "^Error Author$", 20);
  ASSERT_FALSE(box.empty());
  key(display, box, "Return");
  EXPECT_TRUE(windowGone(display, "^Error Author$"));

  // F9 drops the forum list down; Escape closes the list, a second Escape
  // is taken by the window and ignored.
  key(display, main, "F9");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  key(display, main, "Escape Escape Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(first.running());
  EXPECT_EQ(findWindow(display, "^Postkeep v0.4.4$", 5), main);

  // A second copy says so, brings the first to the front and ends.
  Child second({POSTKEEP_GUI_PROGRAM, "--home", folder.folder()}, env);
  const std::string notice =
      run(display, "timeout 30 xdotool search --sync --onlyvisible --pid " + std::to_string(second.pid()) +
                       " | head -n 1");
  ASSERT_FALSE(notice.empty()) << "the second copy showed no message";
  key(display, notice, "Return");
  EXPECT_EQ(second.wait(30), 0);
  EXPECT_TRUE(first.running());

  // E&xit from the menu ends the program; Config.ini is not saved at the end.
  const std::string ini = test::readFile(folder.path() / "Config.ini");
  key(display, main, "alt+m x");
  EXPECT_EQ(first.wait(30), 0);
  EXPECT_EQ(test::readFile(folder.path() / "Config.ini"), ini);
  const std::string log = test::readFile(folder.path() / "_LOGIT2.TXT");
  EXPECT_NE(log.find("raised by a second copy"), std::string::npos) << log;
  EXPECT_NE(log.find("Ende  : "), std::string::npos) << log;
}


// The range download by keyboard alone: F7, a range typed into the dialog,
// Enter on "&Go"; the table then holds what postkeep-cli mirror makes of the
// same range. Closing the main window during a long run ends the program at
// once, with a sound table.
TEST(RealProgram, RangeDownloadByKeyboard) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  tools::SampleForum forum;
  forum.start();
  test::ProgramFolder folder;
  const std::string settings = "[Settings]\nCheckHost=\nForumUrl1=" + forum.topicUrl() +
                               "\nRequestTimeout=10\nConnectTimeout=5\n";
  std::ofstream(folder.path() / "postkeep.ini") << settings;
  const Display screen(folder);
  ASSERT_FALSE(screen.name.empty()) << "Xvfb did not start";
  const std::string& display = screen.name;
  const std::string table = (folder.path() / "FORUM.DBF").string();
  {
    Child program({POSTKEEP_GUI_PROGRAM, "--home", folder.folder()}, screen.env);
    const std::string main = findWindow(display, "^Postkeep v0.4.4$");
    ASSERT_FALSE(main.empty()) << "the main window did not show";
    key(display, main, "F7");
    const std::string dialog = findWindow(display, "^HMG Forum$", 30);
    ASSERT_FALSE(dialog.empty()) << "the range dialog did not show";
    // The focus is on "&Go": Tab goes round to the range.
    key(display, dialog, "Tab ctrl+a 1 Tab ctrl+a 1 0 1 Tab Return");
    EXPECT_TRUE(windowGone(display, "^HMG Forum$", 180)) << "the run did not end";
    EXPECT_TRUE(run(display, "xdotool search --onlyvisible --name '^Error List$'").empty());
    key(display, main, "alt+m x");
    ASSERT_EQ(program.wait(30), 0);
  }
  const std::string cliHome = folder.folder() + "cli";
  std::filesystem::create_directories(cliHome);
  std::ofstream(cliHome + "/postkeep.ini") << settings;
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "--home", cliHome, "init"}), 0);
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "--home", cliHome, "mirror", "--forum", "HMG Forum", "--from",
                              "1", "--to", "101"}),
            0);
  std::string byWindow, byCli;
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", table}, &byWindow), 0);
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", cliHome + "/FORUM.DBF"}, &byCli), 0);
  EXPECT_NE(byWindow.find("\"TOPICNO\":101"), std::string::npos);
  EXPECT_EQ(byWindow, byCli);

  // A long, slow run; the main window closed through its menu meanwhile.
  forum.setLatency(30);
  Child program({POSTKEEP_GUI_PROGRAM, "--home", folder.folder()}, screen.env);
  const std::string main = findWindow(display, "^Postkeep v0.4.4$");
  ASSERT_FALSE(main.empty());
  key(display, main, "F7");
  const std::string dialog = findWindow(display, "^HMG Forum$", 30);
  ASSERT_FALSE(dialog.empty());
  key(display, dialog, "Tab ctrl+a 2 0 0 Tab ctrl+a 5 0 0 0 Return");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ASSERT_TRUE(program.running());
  key(display, main, "alt+m x");
  EXPECT_EQ(program.wait(15), 0) << "the program did not end with its window";
  std::string report, after;
  EXPECT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "check", table}, &report), 0) << report;
  ASSERT_EQ(test::runProgram({POSTKEEP_CLI_PROGRAM, "dbf", "dump", table}, &after), 0);
  EXPECT_NE(after.find("\"TOPICNO\":200"), std::string::npos) << "the run had begun";
  forum.stop();
}

}  // namespace
}  // namespace postkeep::ui
