/*
 * A loopback HTTP server for tests: the constructor binds a free port and starts an accept thread,
 * which starts one thread per connection; each thread reads one request, records it and copies the
 * current handler under the shared mutex, then answers, stalls or floods as the returned FakeReply
 * says. The mutex guards the handler, the received list, the connection list and the stopping
 * flag. stop() sets that flag, shuts every connection to wake stalled threads, and joins the
 * accept thread before the connection threads.
 */
#include "service_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace postkeep::tools::test {
namespace {

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast to unsigned char is needed because std::tolower on a negative char, such as
           // a UTF-8 byte, is undefined.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a client that already hung up into an error return instead of
    // a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 or a real error means the client is gone; the caller stops sending.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads one request; false when the connection ends first.
bool readRequest(int fd, ReceivedRequest& request) {
  std::string data;
  char chunk[16384];
  size_t head_end = std::string::npos;
  size_t length = 0;
  for (;;) {
    // The head is parsed once, when its closing blank line first appears; a missing Content-Length
    // reads as 0, so a bare GET ends right after the head.
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      request.head = data.substr(0, head_end);
      length = std::strtoul(request.header("Content-Length").c_str(), nullptr, 10);
    }
    // Example: a head ending at index 100 with Content-Length 5 needs at least 109 bytes, since
    // the 4 bytes of CRLF CRLF come before the body.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.append(chunk, static_cast<size_t>(n));
  }
  request.body = data.substr(head_end + 4, length);
  // For "POST /gtx/translate_a/single?... HTTP/1.1" the first blank ends the method and the last
  // one starts the version, so the target is everything between them.
  std::string_view line = std::string_view(request.head).substr(0, request.head.find("\r\n"));
  size_t sp1 = line.find(' ');
  size_t sp2 = line.rfind(' ');
  request.method = std::string(line.substr(0, sp1));
  request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  return true;
}

// Waits until the client closes the connection (or the service shuts it).
void waitForHangUp(int fd) {
  char byte;
  // Returns when the client closes or stop() shuts the socket, which makes recv return 0 or fail.
  while (::recv(fd, &byte, 1, 0) > 0) {
  }
}

void reply(int fd, const FakeReply& r) {
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " Fake\r\nContent-Type: " + r.content_type +
                     "\r\nConnection: close\r\n";
  // An ordinary reply always carries Content-Length; only filler replies may leave it out.
  if (r.filler_bytes == 0) {
    sendAll(fd, head + "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body);
    return;
  }
  if (!r.unannounced) head += "Content-Length: " + std::to_string(r.filler_bytes) + "\r\n";
  if (!sendAll(fd, head + "\r\n")) return;
  const std::string filler(65536, '[');
  // A 50 MiB filler goes out as 800 pieces of 65536 bytes; a failed send means the client gave up
  // after its size limit, so the rest is dropped.
  for (size_t left = r.filler_bytes; left > 0;) {
    size_t n = std::min(left, filler.size());
    if (!sendAll(fd, std::string_view(filler).substr(0, n))) return;
    left -= n;
  }
}

}  // namespace

FakeReply stalledReply() {
  FakeReply r;
  r.stall = true;
  return r;
}

FakeReply fillerReply(std::size_t bytes, bool announced) {
  FakeReply r;
  r.filler_bytes = bytes;
  r.unannounced = !announced;
  return r;
}

std::string ReceivedRequest::header(std::string_view name) const {
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    size_t start = pos + 2;
    size_t end = head.find("\r\n", start);
    // The last header line has no CRLF, because head stops before the blank line; end is then
    // npos, the line runs to the end, and pos = end ends the loop.
    std::string_view line = std::string_view(head).substr(start, end == std::string::npos ? end : end - start);
    size_t colon = line.find(':');
    // Starting after the first CRLF skips the request line; names compare without case and leading
    // blanks of the value are dropped.
    if (colon != std::string_view::npos && sameText(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    pos = end;
  }
  return {};
}

struct FakeService::Impl {
  int listen_fd = -1;
  uint16_t port = 0;
  std::thread acceptor;
  mutable std::mutex mutex;
  bool stopping = false;
  // Until a test sets one, every request gets a 200 reply with an empty body.
  Handler handler = [](const ReceivedRequest&) { return FakeReply{}; };
  std::vector<ReceivedRequest> received;
  std::list<std::pair<int, std::thread>> connections;

  void acceptLoop() {
    for (;;) {
      pollfd p{listen_fd, POLLIN, 0};
      // The 20 ms poll timeout bounds how long stop() waits for this loop to notice the stopping
      // flag.
      int ready = ::poll(&p, 1, 20);
      // Checking stopping and adding the connection under one lock means stop() either sees the
      // new connection and shuts it, or the loop returns before accepting.
      std::lock_guard lock(mutex);
      if (stopping) return;
      if (ready <= 0) continue;
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connections.emplace_back(fd, std::thread([this, fd] { serve(fd); }));
    }
  }

  void serve(int fd) {
    ReceivedRequest request;
    if (!readRequest(fd, request)) return;
    // The handler is copied under the lock and called outside it, so a handler that is slow or
    // blocks does not hold up setHandler or other connections.
    Handler current;
    {
      std::lock_guard lock(mutex);
      received.push_back(request);
      current = handler;
    }
    FakeReply r = current(request);
    if (r.stall) {
      waitForHangUp(fd);
    } else {
      reply(fd, r);
      ::shutdown(fd, SHUT_WR);
    }
  }
};

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays 0, so the kernel picks a free port, which getsockname reads back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  impl_->listen_fd = fd;
  impl_->port = ntohs(addr.sin_port);
  // The accept thread starts only after listen_fd and port are set.
  impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

FakeService::~FakeService() { stop(); }

void FakeService::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // A second call, such as the destructor after an explicit stop(), does nothing.
    if (impl_->stopping) return;
    impl_->stopping = true;
    for (auto& [fd, thread] : impl_->connections) ::shutdown(fd, SHUT_RDWR);
  }
  // The join happens outside the lock because the accept loop takes the same mutex on every turn.
  impl_->acceptor.join();
  for (auto& [fd, thread] : impl_->connections) {
    thread.join();
    ::close(fd);
  }
  impl_->connections.clear();
  ::close(impl_->listen_fd);
}

void FakeService::answer(FakeReply reply) {
  setHandler([reply](const ReceivedRequest&) { return reply; });
}

void FakeService::setHandler(Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->handler = std::move(handler);
}

std::string FakeService::url(std::string_view path) const {
  // The port stays readable after stop(), so a test can take the URL of a service that then
  // refuses connections.
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

std::vector<ReceivedRequest> FakeService::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy, so the caller can read it while connections are still being served.
  return impl_->received;
}

std::string formDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      // Example: "%C3%BC" becomes the two bytes 0xC3 0xBC, and "a+b" becomes "a b".
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace postkeep::tools::test
