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
#include <string>
#include <thread>
#include <vector>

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

TEST(RealProgram, HotKeysEscapeSecondCopyAndExit) {
  if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  test::ProgramFolder folder;
  const std::string runtime = folder.folder() + "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

  // Our own X server on a free display.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Child xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
             {});
  ::close(fds[1]);
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = ":" + number;

  std::vector<std::string> env = {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb",
                                  "POSTKEEP_CHECKHOST=", "HOME=" + folder.folder()};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);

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

}  // namespace
}  // namespace postkeep::ui
