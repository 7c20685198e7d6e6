/*
 * Starts and watches child processes and a private Xvfb server for end-to-end GUI tests. Process
 * spawns a program with a given environment, sends its standard error to /dev/null, and sends its
 * standard output to /dev/null or a given descriptor. It reaps only its own pid and kills the
 * child at destruction if the child has not been reaped. Display starts Xvfb, reads the display
 * number that Xvfb chose through a pipe, and builds the environment for programs run on that
 * display. Each of its other methods goes through run(), which exports that display and calls the
 * xdotool or ImageMagick command-line tools.
 */
#include "xvfb_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ui_support.h"

namespace postkeep::ui::test {

using namespace std::chrono_literals;

bool installed(const std::string& program) {
  // command -v exits with status 0 only when the program is found; its output is discarded.
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // When the spawn fails, pid_ stays -1, so running() is false and wait() returns -1.
  if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
  // code_ < 0 means the child has not been reaped yet; once it is reaped, the pid no longer
  // belongs to this child and must not be signalled.
  if (pid_ > 0 && code_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Process::reaped() {
  // Never waitpid(-1, ...): that would reap some other child of the test.
  if (pid_ <= 0) return false;
  // The exit code is cached, so repeated calls do not call waitpid on a pid that has already been
  // reaped.
  if (code_ >= 0) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // A child ended by SIGKILL (9) gives 137.
  code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

int Process::wait(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!reaped() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  return code_;
}

bool Process::running() { return pid_ > 0 && !reaped(); }

Display::Display(const ProgramFolder& folder) {
  const std::string runtime = folder.folder() + "runtime";
  std::filesystem::create_directories(runtime);
  // Qt expects XDG_RUNTIME_DIR to be private; this sets the permissions to exactly 0700.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  int fds[2];
  // A failed pipe leaves name_ and env_ empty.
  if (::pipe(fds) != 0) return;
  // -displayfd makes Xvfb pick a free display and write its number, then a newline, to fds[1]; the
  // empty env vector starts Xvfb with no environment variables.
  server_ = std::make_unique<Process>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]),
                                                               "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                      std::vector<std::string>{});
  ::close(fds[1]);
  // The parent closed its write end above, so the read ends with EOF instead of blocking if Xvfb
  // exits before writing a number.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  // No number means the server did not start; name_ and env_ stay empty.
  if (number.empty()) return;
  name_ = ":" + number;
  env_ = {"DISPLAY=" + name_, "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb", "POSTKEEP_CHECKHOST=",
          "HOME=" + folder.folder()};
  // Programs get only the variables in env_, so PATH is copied in for posix_spawnp and for the
  // programs themselves to find executables.
  if (const char* path = std::getenv("PATH")) env_.push_back(std::string("PATH=") + path);
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env_.push_back(std::string(keep) + "=" + v);
}

std::string Display::run(const std::string& command) const {
  std::string out;
  // Grouping the command lets 2>/dev/null cover every part of a pipeline; only standard output is
  // read back.
  if (FILE* p = ::popen(("export DISPLAY=" + name_ + "; { " + command + "; } 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string Display::window(const std::string& title, int seconds) const {
  // --sync waits until a matching window appears, timeout bounds that wait, and head keeps only
  // the first window id.
  return run("timeout " + std::to_string(seconds) + " xdotool search --sync --onlyvisible --name '" + title +
             "' | head -n 1");
}

bool Display::gone(const std::string& title, int seconds) const {
  // Checks ten times a second, so seconds = 10 gives 100 checks over about 10 s.
  for (int i = 0; i < seconds * 10; ++i) {
    if (run("xdotool search --onlyvisible --name '" + title + "'").empty()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

void Display::keys(const std::string& window, const std::string& keys) const {
  run("xdotool windowfocus --sync " + window + " key --delay 80 " + keys);
}

void Display::type(const std::string& window, const std::string& text) const {
  run("xdotool windowfocus --sync " + window + " type --delay 30 '" + text + "'");
}

std::vector<int> Display::geometry(const std::string& window) const {
  std::vector<int> out;
  for (const char* key : {"X", "Y", "WIDTH", "HEIGHT"}) {
    // --shell prints KEY=value lines and sed extracts the value; atoi yields 0 when a key is
    // missing.
    const std::string value = run("xdotool getwindowgeometry --shell " + window + " | sed -n 's/^" + key + "=//p'");
    out.push_back(std::atoi(value.c_str()));
  }
  return out;
}

void Display::screenshot(const std::string& file) const {
  const char* folder = std::getenv("POSTKEEP_SCREENSHOTS");
  if (!folder || !*folder) return;
  std::this_thread::sleep_for(700ms);
  // ImageMagick's import grabs the root window and crops 1100x760 from its origin; +repage drops
  // the crop offset from the saved image.
  run("import -window root -crop 1100x760+0+0 +repage '" + std::string(folder) + "/" + file + "'");
}

}  // namespace postkeep::ui::test
