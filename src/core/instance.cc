/*
 * Keeps one running copy of the program per window title. On Windows it looks for a top-level
 * window with exactly that title and brings it forward; the listening calls there do nothing.
 * Elsewhere the first copy listens on a Unix stream socket named from the runtime folder and the
 * title. A later copy connects, sends a request and quits, and the first copy's serve, called when
 * fd() is readable, accepts each connection and runs the raise handler. MAININIT ties this
 * together and keeps the first copy's instance for instance().
 */
#include "core/instance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/ui.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace postkeep::core {

std::string mainWindowTitle() { return std::string(kProductName) + " " + kVersionText; }

#ifdef _WIN32

struct SingleInstance::Impl {
  std::string title;
};

SingleInstance::SingleInstance(std::string title, std::filesystem::path) : impl_(std::make_unique<Impl>()) {
  impl_->title = std::move(title);
}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherRunning() {
  HWND window = FindWindowA(nullptr, impl_->title.c_str());
  if (!window) return false;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return true;
}
bool SingleInstance::listen() { return true; }
int SingleInstance::serve() { return 0; }
int SingleInstance::fd() const { return -1; }
void SingleInstance::setRaiseHandler(std::function<void()>) {}

#else

struct SingleInstance::Impl {
  std::string title;
  std::filesystem::path dir;
  int listener = -1;
  std::function<void()> onRaise;
  bool ownsFile = false;

  std::filesystem::path socketFile() const { return dir / (title + ".sock"); }

  // The socket address; false when the name does not fit.
  bool address(sockaddr_un& addr, socklen_t& len) const {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
#if defined(__linux__)
    // On Linux the name lives in the abstract namespace, marked by the leading NUL. No file is
    // created, and the name disappears when the listening socket closes, so a crashed copy leaves
    // nothing behind.
    std::string name = "postkeep:" + (dir / title).string();
    if (name.size() + 1 > sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());  // abstract: leading NUL
    // The length counts only the used bytes, because an abstract name is every byte up to len, and
    // trailing zeros would become part of it.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
#else
    std::string name = socketFile().string();
    // The +1 keeps room for the terminating NUL left by the memset.
    if (name.size() + 1 > sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, name.data(), name.size());
    len = static_cast<socklen_t>(sizeof addr);
#endif
    return true;
  }

  // Connects to a listening first copy; -1 when none answers.
  int connectToFirst() const {
    sockaddr_un addr;
    socklen_t len;
    if (!address(addr, len)) return -1;
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }
};

namespace {

std::filesystem::path defaultRuntimeDir() {
  // XDG_RUNTIME_DIR is used when set and non-empty; otherwise a per-user folder under the temp
  // directory is used, created when missing, with errors ignored.
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return xdg;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec) / ("postkeep-" + std::to_string(::getuid()));
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace

SingleInstance::SingleInstance(std::string title, std::filesystem::path runtime_dir)
    : impl_(std::make_unique<Impl>()) {
  impl_->title = std::move(title);
  impl_->dir = runtime_dir.empty() ? defaultRuntimeDir() : std::move(runtime_dir);
}

SingleInstance::~SingleInstance() {
  if (impl_->listener >= 0) ::close(impl_->listener);
  if (impl_->ownsFile) {
    std::error_code ec;
    std::filesystem::remove(impl_->socketFile(), ec);
  }
}

bool SingleInstance::anotherRunning() {
  int s = impl_->connectToFirst();
  if (s < 0) return false;
  static const char kRequest[] = "RAISE\n";
  // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE. The send result is not
  // needed, since a successful connect already proves a first copy is there.
  ssize_t ignored = ::send(s, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL);
  (void)ignored;
  ::close(s);
  return true;
}

bool SingleInstance::listen() {
  if (impl_->listener >= 0) return true;
  sockaddr_un addr;
  socklen_t len;
  if (!impl_->address(addr, len)) return false;
  // The socket is non-blocking so that serve's accept loop ends with EAGAIN instead of waiting for
  // the next copy.
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return false;
  int rc = ::bind(s, reinterpret_cast<sockaddr*>(&addr), len);
#if !defined(__linux__)
  // A file left behind makes bind fail with EADDRINUSE. It is removed and bind retried only when
  // no copy answers on it, so a live first copy keeps its name.
  if (rc != 0 && errno == EADDRINUSE && impl_->connectToFirst() < 0) {
    // A file left by a copy that is gone.
    std::error_code ec;
    std::filesystem::remove(impl_->socketFile(), ec);
    rc = ::bind(s, reinterpret_cast<sockaddr*>(&addr), len);
  }
  // Only a copy that bound the file removes it in the destructor.
  impl_->ownsFile = rc == 0;
#endif
  if (rc != 0 || ::listen(s, 8) != 0) {
    ::close(s);
    return false;
  }
  impl_->listener = s;
  return true;
}

int SingleInstance::serve() {
  if (impl_->listener < 0) return 0;
  int served = 0;
  for (;;) {
    // Accepts until nothing is pending, so several copies started at once are each counted in one
    // call.
    int c = ::accept(impl_->listener, nullptr, nullptr);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;  // EAGAIN: nothing more waiting
    }
    ::close(c);  // the connection itself is the request
    ++served;
    if (impl_->onRaise) impl_->onRaise();
  }
  return served;
}

int SingleInstance::fd() const { return impl_->listener; }

void SingleInstance::setRaiseHandler(std::function<void()> handler) { impl_->onRaise = std::move(handler); }

#endif

namespace {
std::unique_ptr<SingleInstance>& theInstance() {
  static std::unique_ptr<SingleInstance> p;
  return p;
}
}  // namespace

SingleInstance* instance() { return theInstance().get(); }

bool MAININIT() {
  auto self = std::make_unique<SingleInstance>(mainWindowTitle());
  if (self->anotherRunning()) {
    ui().msgBox(mainWindowTitle() + " is running ...", "", MsgIcon::Info);
    return false;
  }
  // The result is not checked: a copy that cannot listen still runs, but later copies will not
  // find it.
  self->listen();
  theInstance() = std::move(self);
  return true;
}

}  // namespace postkeep::core
