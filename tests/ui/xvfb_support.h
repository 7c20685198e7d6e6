// Helpers of the tests that drive the real programs under Xvfb: a process of
// ours, and an X server of ours with the environment a program runs with on
// it, its windows found, typed into, measured and saved with xdotool and
// ImageMagick.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace postkeep::ui::test {

class ProgramFolder;

// Whether the program is on PATH.
bool installed(const std::string& program);

// A process of ours with its own environment, killed when it still runs at
// the end. Its standard error goes to /dev/null, and so does its standard
// output unless it is given `outFd` for it.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd = -1);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // -1 when it could not be started.
  pid_t pid() const { return pid_; }
  // The exit code (128 + the signal when a signal ended it), or -1 while it
  // still runs after `seconds`.
  int wait(double seconds);
  bool running();

 private:
  // Reaps the process when it has ended; true then.
  bool reaped();
  pid_t pid_ = -1;
  int code_ = -1;
};

// Our own X server on a free display (1280x1024, 24 bits, no TCP), and the
// environment a program runs with on it: its home and its own runtime folder
// in the program folder, Qt on X, no connectivity check, PATH and the
// sanitizers' options passed on.
class Display {
 public:
  explicit Display(const ProgramFolder& folder);
  // ":N"; empty when Xvfb did not start.
  const std::string& name() const { return name_; }
  const std::vector<std::string>& env() const { return env_; }
  // Runs a shell command on the display; its output without the last line
  // break.
  std::string run(const std::string& command) const;
  // The id of the first visible window with that title (a regular
  // expression), waited for; empty when none showed within `seconds`.
  std::string window(const std::string& title, int seconds = 60) const;
  // Whether no visible window has that title within `seconds`.
  bool gone(const std::string& title, int seconds = 10) const;
  // Keys (xdotool key names) typed into the window, which gets the focus.
  void keys(const std::string& window, const std::string& keys) const;
  // Text typed into the window, which gets the focus.
  void type(const std::string& window, const std::string& text) const;
  // {x, y, width, height} of the window.
  std::vector<int> geometry(const std::string& window) const;
  // Saves the top left 1100x760 of the screen, where the windows stand, as
  // `file` into the folder POSTKEEP_SCREENSHOTS names, when it is set.
  void screenshot(const std::string& file) const;

 private:
  std::unique_ptr<Process> server_;
  std::string name_;
  std::vector<std::string> env_;
};

}  // namespace postkeep::ui::test
