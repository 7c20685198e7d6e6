// Single running copy. The first copy of the program listens on a local
// socket named after its main window title ("Postkeep v0.4.4"); a second copy
// finds it there, asks it to come to the front, says so and ends.
//
// POSIX: a Unix-domain stream socket. On Linux its name lies in the abstract
// namespace (it vanishes with the process, so a crashed copy leaves nothing
// behind); elsewhere it is the file "<title>.sock" in the runtime folder, and
// a stale file that no one answers is replaced. The runtime folder is
// $XDG_RUNTIME_DIR, else the temporary folder with the user id in the name.
// Protocol: the second copy connects, writes "RAISE\n" and closes; the first
// copy serves waiting connections whenever its event loop calls serve() (the
// GUI watches fd() and calls it), and runs its raise handler for each.
//
// Windows: the main window itself is the marker: the second copy looks for a
// top-level window with exactly the title and, when found, restores it if
// minimised, brings it to the foreground and to the top, shows it normally
// and repaints it; listen() and serve() do nothing there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace postkeep::core {

inline constexpr const char* kProductName = "Postkeep";
inline constexpr const char* kVersionText = "v0.4.4";
// "Postkeep v0.4.4": the main window's title.
std::string mainWindowTitle();

class SingleInstance {
 public:
  // `runtime_dir` empty: the user's runtime folder (see above).
  explicit SingleInstance(std::string title, std::filesystem::path runtime_dir = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // The second-copy test: true when a copy with this title runs; that copy
  // has then been asked to come to the front.
  bool anotherRunning();
  // Becomes the first copy: listens under the title. False when that fails
  // (another copy took the name first).
  bool listen();
  // Serves every waiting request without blocking; returns how many.
  int serve();
  // Descriptor to watch for readability (-1 when not listening).
  int fd() const;
  // What the first copy does when asked to come to the front.
  void setRaiseHandler(std::function<void()> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// MAININIT: the second-copy test of the program before anything else runs.
// When another copy runs, shows "<title> is running ..." (empty box title)
// and returns false: the caller ends the process at once, running nothing
// else. Otherwise keeps listening (see instance()) and returns true.
bool MAININIT();
// The program's instance, owned by MAININIT (nullptr before it ran).
SingleInstance* instance();

}  // namespace postkeep::core
