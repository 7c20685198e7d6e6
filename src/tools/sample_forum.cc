#include "tools/sample_forum.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace postkeep::tools {
namespace {

// Maps each fault to the name used on the command line; both lookup functions walk this table in
// order.
constexpr struct {
  SampleFault fault;
  const char* name;
} kFaultNames[] = {
    {SampleFault::None, "none"},          {SampleFault::NotFound, "404"},
    {SampleFault::ServerError, "500"},    {SampleFault::CutConnection, "cut"},
    {SampleFault::StallBody, "stall"},    {SampleFault::NeverAnswer, "silent"},
    {SampleFault::RedirectLoop, "redirect"}, {SampleFault::Huge, "huge"},
    {SampleFault::NotPhpbb, "foreign"},
};

struct Query {
  int topic = 0;
  int start = 0;
};

// Only the "t" and "start" keys are read, and anything else is ignored. For example,
// "/viewtopic.php?f=2&t=7&start=10" gives topic 7 and start 10. A missing key stays 0, a repeated
// key keeps its last value, and a non-numeric value becomes 0 through atoi.
Query parseQuery(const std::string& target) {
  Query q;
  auto mark = target.find('?');
  if (mark == std::string::npos) return q;
  std::string rest = target.substr(mark + 1);
  size_t pos = 0;
  // The <= lets a query that ends in '&' still visit its empty last part, which is then skipped
  // for having no '='.
  while (pos <= rest.size()) {
    size_t amp = rest.find('&', pos);
    std::string part = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    auto eq = part.find('=');
    if (eq != std::string::npos) {
      std::string key = part.substr(0, eq);
      int value = std::atoi(part.c_str() + eq + 1);
      if (key == "t") q.topic = value;
      if (key == "start") q.start = value;
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return q;
}

// Loops until the whole buffer is sent, because send may accept fewer bytes than asked.
// MSG_NOSIGNAL turns a peer that has closed into an error return instead of SIGPIPE. Any error
// other than EINTR, or a zero return, gives false.
bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    // Every status not listed, 500 among them, gets this text.
    default: return "Internal Server Error";
  }
}

// If `extra` is not empty, it must hold complete header lines that each end in "\r\n", because it
// is pasted in just before the Connection line.
std::string header(int status, size_t length, bool keep_alive, const std::string& extra = {}) {
  return "HTTP/1.1 " + std::to_string(status) + " " + statusText(status) +
         "\r\nServer: postkeep-sample-forum\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: " +
         std::to_string(length) + "\r\n" + extra + (keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n") +
         "\r\n";
}

}  // namespace

// Falls back to "none" for a value that is not in the table.
const char* sampleFaultName(SampleFault fault) {
  for (const auto& f : kFaultNames)
    if (f.fault == fault) return f.name;
  return "none";
}

// Leaves `fault` unchanged when no name matches.
bool sampleFaultByName(const std::string& name, SampleFault& fault) {
  for (const auto& f : kFaultNames) {
    if (name == f.name) {
      fault = f.fault;
      return true;
    }
  }
  return false;
}

struct SampleForum::Impl {
  SampleForumOptions options;
  int listen_fd = -1;
  uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;

  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // std::list keeps each Connection at a fixed address, so the connection thread can keep its
  // reference until the accept loop erases the entry, and it only does so after `done` is set.
  std::list<Connection> connections;  // guarded by mutex

  SampleFault global_fault = SampleFault::None;
  // An entry with start -1 covers every page of the topic that has no entry for its exact start.
  std::map<std::pair<int, int>, SampleFault> topic_faults;  // (topic, start or -1)
  std::map<std::string, SampleFault> target_faults;
  std::vector<std::string> log;
  size_t accepted = 0;
  // The number of answer() calls running right now; max_in_service is the highest value it has
  // reached since the last clearLog().
  int in_service = 0;
  int max_in_service = 0;

  // The most specific rule wins. An exact target match comes first, then the topic with this
  // start, then the topic's -1 entry, then the global fault.
  SampleFault faultFor(const std::string& target, const Query& q) {
    std::lock_guard lock(mutex);
    if (auto it = target_faults.find(target); it != target_faults.end()) return it->second;
    if (auto it = topic_faults.find({q.topic, q.start}); it != topic_faults.end()) return it->second;
    if (auto it = topic_faults.find({q.topic, -1}); it != topic_faults.end()) return it->second;
    return global_fault;
  }

  // Waits until the server stops or the time has passed; true when stopping.
  bool pause(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex);
    return wake.wait_for(lock, ms, [this] { return stopping; });
  }
  void holdUntilStop() {
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return stopping; });
  }

  // Polls with a 100 ms timeout, so a stop request and finished connections are noticed within
  // about that time even when no client connects.
  void acceptLoop() {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        // Join the connections that have ended.
        for (auto it = connections.begin(); it != connections.end();) {
          if (it->done) {
            // `done` is set only after serve() has returned and the Done guard has released the
            // mutex, so joining here, with the lock held, only waits for the thread to exit and
            // cannot deadlock.
            it->thread.join();
            ::close(it->fd);
            it = connections.erase(it);
          } else {
            ++it;
          }
        }
      }
      pollfd p{listen_fd, POLLIN, 0};
      int ready = ::poll(&p, 1, 100);
      if (ready <= 0) continue;
      int fd = ::accept(listen_fd, nullptr, nullptr);
      if (fd < 0) continue;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Checking `stopping` again under the lock keeps a connection from being added after stop()
      // has shut down the sockets it knows about, since stop() would never shut that one down.
      std::lock_guard lock(mutex);
      if (stopping) {
        ::close(fd);
        return;
      }
      ++accepted;
      Connection& c = connections.emplace_back();
      c.fd = fd;
      // The thread leaves the descriptor open; the accept loop or stop() closes it after the join,
      // so the fd number cannot be reused while the thread might still be using it.
      c.thread = std::thread([this, &c] {
        serve(c.fd);
        c.done = true;
      });
    }
  }

  // Serves requests on the connection until it ends; the accept loop closes it.
  void serve(int fd) {
    std::string buffer;
    char chunk[8192];
    for (;;) {
      size_t end;
      // Reads until the blank line that ends the headers. Bytes past it stay in `buffer` as the
      // start of the next pipelined request.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // Gives up once more than 64 KiB has arrived without a header terminator, or when the peer
        // closes or stop() shuts the socket down.
        if (n <= 0 || buffer.size() > 65536) return;
        buffer.append(chunk, static_cast<size_t>(n));
      }
      std::string head = buffer.substr(0, end);
      buffer.erase(0, end + 4);
      std::string line = head.substr(0, head.find("\r\n"));
      size_t sp1 = line.find(' ');
      // Given "GET /x HTTP/1.1", sp1 is 3 and sp2 is 6, so the target is "/x". A request line with
      // no space is served as "/".
      size_t sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
      std::string target = sp1 == std::string::npos ? "/" : line.substr(sp1 + 1, sp2 - sp1 - 1);
      std::string lower = head;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      // Matched anywhere in the lowercased head, so the connection stays open unless some header
      // says "connection: close".
      bool keep_alive = lower.find("connection: close") == std::string::npos;
      // A request body (POST) is read and dropped.
      if (auto cl = lower.find("content-length:"); cl != std::string::npos) {
        // The 15 skips over the text "content-length:" to reach the number.
        size_t length = static_cast<size_t>(std::strtoul(lower.c_str() + cl + 15, nullptr, 10));
        while (buffer.size() < length) {
          ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return;
          buffer.append(chunk, static_cast<size_t>(n));
        }
        buffer.erase(0, length);
      }
      // After a failed reply, or when the client asked to close, both directions are shut down.
      // The descriptor itself is closed by whoever joins this thread.
      if (!answer(fd, target, keep_alive) || !keep_alive) {
        ::shutdown(fd, SHUT_RDWR);
        return;
      }
    }
  }

  // Answers one request; false when the connection is to be closed.
  bool answer(int fd, const std::string& target, bool keep_alive) {
    int latency;
    SampleBoard board;
    {
      // The log entry is written before any latency or fault, so targets that are never answered
      // are still counted. Latency and board are copied under the lock, so a setBoard() during the
      // wait does not change this reply.
      std::lock_guard lock(mutex);
      log.push_back(target);
      latency = options.latency_ms;
      board = options.board;
      max_in_service = std::max(max_in_service, ++in_service);
    }
    // Decrements in_service on every return path, including a held NeverAnswer or a failed send.
    struct Done {
      Impl* impl;
      ~Done() {
        std::lock_guard lock(impl->mutex);
        --impl->in_service;
      }
    } done{this};
    // pause() returns true only when the server is stopping, so the request is dropped instead of
    // answered.
    if (latency > 0 && pause(std::chrono::milliseconds(latency))) return false;
    Query q = parseQuery(target);
    SampleFault fault = faultFor(target, q);
    std::string body;
    int status = 200;
    std::string extra;
    switch (fault) {
      case SampleFault::NeverAnswer:
        // Holds this connection thread until stop(), and the connection is then closed.
        holdUntilStop();
        return false;
      case SampleFault::NotFound:
        status = 404;
        body = "<html><body><h1>404 Not Found</h1></body></html>\n";
        break;
      case SampleFault::ServerError:
        status = 500;
        body = "<html><body><h1>500 Internal Server Error</h1></body></html>\n";
        break;
      case SampleFault::RedirectLoop:
        status = 302;
        // Points back at the same target with an empty body, so a client that follows redirects
        // keeps getting this same 302 for as long as the fault is set.
        extra = "Location: " + target + "\r\n";
        break;
      case SampleFault::NotPhpbb:
        body = sampleForeignPage();
        break;
      case SampleFault::Huge: {
        // The header announces huge_bytes at once. The body is then streamed in slices of a filler
        // block of at least 64 KiB, so the full reply is never held in memory, and the last slice
        // is cut to what is left.
        std::string h = header(200, options.huge_bytes, keep_alive);
        if (!sendAll(fd, h.data(), h.size())) return false;
        std::string filler;
        while (filler.size() < 65536) filler += "<p>filler filler filler filler filler filler filler</p>\n";
        size_t left = options.huge_bytes;
        while (left > 0) {
          size_t n = std::min(left, filler.size());
          if (!sendAll(fd, filler.data(), n)) return false;
          left -= n;
        }
        return true;
      }
      default:
        body = sampleTopicPage(board, q.topic, q.start);
        break;
    }
    std::string h = header(status, body.size(), keep_alive, extra);
    if (fault == SampleFault::CutConnection || fault == SampleFault::StallBody) {
      // The header still announces the full body length, but only its first half is sent. For a
      // 101-byte body, that is 50 bytes.
      std::string half = h + body.substr(0, body.size() / 2);
      if (!sendAll(fd, half.data(), half.size())) return false;
      if (fault == SampleFault::StallBody) holdUntilStop();
      ::shutdown(fd, SHUT_RDWR);
      return false;
    }
    std::string reply = h + body;
    return sendAll(fd, reply.data(), reply.size());
  }
};

SampleForum::SampleForum(SampleForumOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

SampleForum::~SampleForum() { stop(); }

void SampleForum::start() {
  // A second start() while the server is listening does nothing.
  if (impl_->listen_fd >= 0) return;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free port; getsockname below reads the one actually bound.
  addr.sin_port = htons(impl_->options.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    std::string why = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1: " + why);
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  impl_->port = ntohs(addr.sin_port);
  impl_->listen_fd = fd;
  // Reset so that the server can be started again after stop().
  impl_->stopping = false;
  impl_->acceptor = std::thread([this] { impl_->acceptLoop(); });
}

void SampleForum::stop() {
  if (impl_->listen_fd < 0) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    // Shutting the sockets down makes a blocked recv in serve() return 0, which ends those
    // threads.
    for (auto& c : impl_->connections) ::shutdown(c.fd, SHUT_RDWR);
  }
  // Wakes replies held in pause() or holdUntilStop(), which then see `stopping` and return.
  impl_->wake.notify_all();
  impl_->acceptor.join();
  // The acceptor has already been joined, so nothing else changes the list and it can be walked
  // without the lock.
  for (auto& c : impl_->connections) {
    c.thread.join();
    ::close(c.fd);
  }
  impl_->connections.clear();
  ::close(impl_->listen_fd);
  impl_->listen_fd = -1;
}

uint16_t SampleForum::port() const { return impl_->port; }

std::string SampleForum::topicUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/viewtopic.php";
}

void SampleForum::setLatency(int ms) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.latency_ms = ms;
}

void SampleForum::setBoard(const SampleBoard& board) {
  std::lock_guard lock(impl_->mutex);
  impl_->options.board = board;
}

void SampleForum::setFault(SampleFault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->global_fault = fault;
}

void SampleForum::setTopicFault(int topic, SampleFault fault, int start) {
  std::lock_guard lock(impl_->mutex);
  impl_->topic_faults[{topic, start}] = fault;
}

void SampleForum::setTargetFault(const std::string& target, SampleFault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->target_faults[target] = fault;
}

void SampleForum::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->global_fault = SampleFault::None;
  impl_->topic_faults.clear();
  impl_->target_faults.clear();
}

std::vector<std::string> SampleForum::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::size_t SampleForum::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}

std::size_t SampleForum::requestsFor(int topic, int start) const {
  std::lock_guard lock(impl_->mutex);
  return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(), [&](const std::string& t) {
    // Each logged target is parsed again; a negative `start` counts every page of the topic.
    Query q = parseQuery(t);
    return q.topic == topic && (start < 0 || q.start == start);
  }));
}

std::size_t SampleForum::connectionsAccepted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

int SampleForum::maxConcurrent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->max_in_service;
}

void SampleForum::clearLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  impl_->accepted = 0;
  // Requests still being answered stay counted, so maxConcurrent() never reports less than what is
  // in flight now.
  impl_->max_in_service = impl_->in_service;
}

}  // namespace postkeep::tools
