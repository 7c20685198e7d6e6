// The real program under Xvfb, driven with xdotool: the forum list editor
// from the menu, keyboard only, the list postkeep-cli reads afterwards, and
// the end of the program while the editor is open.
// Skipped when Xvfb or xdotool is missing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "editors_support.h"

namespace postkeep::editors {
namespace {

bool installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A process of our own, killed when still running at the end.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd = -1) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (outFd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0 && code_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code; -1 while it still runs after `seconds`.
  int wait(int seconds) {
    for (int i = 0; i < seconds * 50 && code_ < 0; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code_;
  }

 private:
  pid_t pid_ = -1;
  int code_ = -1;
};

// An X server of our own on a free display.
class Display {
 public:
  Display() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    server_ = std::make_unique<Process>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]),
                                                                 "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                        std::vector<std::string>{}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  const std::string& name() const { return name_; }
  // xdotool on this display; its output without the last line break.
  std::string xdotool(const std::string& args) const {
    std::string out = test::runCommand("DISPLAY=" + name_ + " xdotool " + args + " 2>/dev/null");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string window(const std::string& title, int seconds = 60) const {
    return test::runCommand("DISPLAY=" + name_ + " timeout " + std::to_string(seconds) +
                            " xdotool search --sync --onlyvisible --name '" + title + "' 2>/dev/null | head -n 1");
  }
  void keys(const std::string& window, const std::string& keys) const {
    xdotool("windowfocus --sync " + window + " key --delay 60 " + keys);
  }
  void type(const std::string& window, const std::string& text) const {
    xdotool("windowfocus --sync " + window + " type --delay 30 '" + text + "'");
  }

 private:
  std::unique_ptr<Process> server_;
  std::string name_;
};

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(RealProgram, TheForumListEditorFromTheKeyboard) {
  if (!installed("Xvfb") || !installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  ui::test::ProgramFolder folder;
  const std::string home = folder.folder();
  const std::string runtime = home + "runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  Display display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

  std::vector<std::string> env = {"DISPLAY=" + display.name(), "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb",
                                  "POSTKEEP_CHECKHOST=", "HOME=" + home};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  Process program({POSTKEEP_GUI_PROGRAM, "--home", home}, env);
  const std::string main = trimmed(display.window("^Postkeep v0.4.4$"));
  ASSERT_FALSE(main.empty()) << "the main window did not show";

  // "&Database" -> "&phpBB": the editor on the first forum, its list focused.
  display.keys(main, "alt+d p");
  const std::string editor = trimmed(display.window("^FORUMDIR$", 30));
  ASSERT_FALSE(editor.empty()) << "the forum list editor did not show";

  // New, then the four boxes in their tab order, then Save.
  display.keys(editor, "alt+n ctrl+a");
  display.type(editor, "Xvfb Forum");
  display.keys(editor, "Tab ctrl+a");
  display.type(editor, "?t=");
  display.keys(editor, "Tab Tab ctrl+a");
  display.type(editor, home + "xvfb/");
  display.keys(editor, "Tab ctrl+a");
  display.type(editor, "http://127.0.0.1:9/viewtopic.php");
  display.keys(editor, "alt+s");
  // Typed after Save and left with Escape: not stored.
  display.keys(editor, "shift+Tab shift+Tab shift+Tab shift+Tab");
  display.type(editor, " and more");
  display.keys(editor, "Escape");
  for (int i = 0; i < 100 && !display.xdotool("search --onlyvisible --name '^FORUMDIR$'").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(display.xdotool("search --onlyvisible --name '^FORUMDIR$'").empty()) << "the editor is still open";

  // The table is free again: the command line lists the new forum last.
  const std::string listed =
      test::runCommand("POSTKEEP_CHECKHOST= " + std::string(POSTKEEP_CLI_PROGRAM) + " --home " + home + " forums");
  const std::string last = listed.substr(listed.rfind('\n', listed.size() - 2) + 1);
  EXPECT_EQ(last, "Xvfb Forum\t" + home + "xvfb/\thttp://127.0.0.1:9/viewtopic.php\t?t=\n") << listed;

  // E&xit with the editor open again: the program ends all the same.
  display.keys(main, "alt+d p");
  ASSERT_FALSE(trimmed(display.window("^FORUMDIR$", 30)).empty());
  display.keys(main, "alt+m x");
  EXPECT_EQ(program.wait(30), 0);
}

}  // namespace
}  // namespace postkeep::editors
