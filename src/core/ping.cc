/*
 * Turns a host text into an IPv4 address, sends one ICMP echo request and waits at most a second,
 * mapping every outcome to a result code. On Windows the system ICMP API sends and waits. On POSIX
 * the code builds the echo packet itself, opens a datagram ICMP socket or else a raw one, polls
 * until the deadline and sorts each received message into our reply, a foreign message or an ICMP
 * error about our request. ISINTERNET pings the configured host and shows the matching message on
 * failure.
 */
#include "core/ping.h"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/app_config.h"
#include "core/ui.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/errqueue.h>
#endif
#endif

namespace postkeep::core {
namespace {

constexpr int kTimeoutMs = 1000;
constexpr size_t kDataSize = 32;

// "Data Buffer" followed by 21 zero bytes.
void fillData(unsigned char* data) {
  // Zeroing first leaves the 21 bytes after the 11-character text at zero.
  std::memset(data, 0, kDataSize);
  std::memcpy(data, "Data Buffer", 11);
}

// Only the first character decides between name lookup and address parsing, so a name beginning
// with a digit goes to address parsing.
bool startsWithLetter(const std::string& host) {
  return !host.empty() && std::isalpha(static_cast<unsigned char>(host[0]));
}

// The first IPv4 address of a host name (network byte order).
bool lookupName(const std::string& host, in_addr& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* result = nullptr;
  bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result;
  if (ok) out = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  if (result) freeaddrinfo(result);
  return ok;
}

}  // namespace

#ifdef _WIN32

namespace {

// IPv4 address in network byte order; false when the host text gives none.
bool resolve(const std::string& host, in_addr& out) {
  if (startsWithLetter(host)) {
    WSADATA wsa;
    // Winsock must be started before getaddrinfo, so each name lookup pairs its own startup and
    // cleanup.
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    bool ok = lookupName(host, out);
    WSACleanup();
    return ok;
  }
  unsigned long addr = inet_addr(host.c_str());
  if (addr == INADDR_NONE) return false;
  out.s_addr = addr;
  return true;
}

}  // namespace

int HB_PING(const std::string& host) {
  in_addr addr{};
  if (!resolve(host, addr)) return kPingBadHost;
  HANDLE icmp = IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return kPingNoHandle;
  // One reply record, the echoed data and the 8 bytes of an ICMP error that
  // the API asks room for; the record is larger in 64-bit builds.
  const DWORD replySize = sizeof(ICMP_ECHO_REPLY) + kDataSize + 8;
  std::unique_ptr<unsigned char[]> reply(new (std::nothrow) unsigned char[replySize]);
  if (!reply) {
    IcmpCloseHandle(icmp);
    return kPingNoMemory;
  }
  unsigned char data[kDataSize];
  fillData(data);
  DWORD replies = IcmpSendEcho(icmp, addr.s_addr, data, kDataSize, nullptr, reply.get(), replySize, kTimeoutMs);
  // The last error is read right after the send, before other system calls run.
  DWORD error = replies == 0 ? GetLastError() : 0;
  reply.reset();
  IcmpCloseHandle(icmp);
  return replies > 0 ? kPingAnswered : static_cast<int>(error);
}

#else  // POSIX

namespace {

class Socket {
 public:
  // Owns the descriptor and closes it when the scope ends, so every early return of HB_PING
  // releases the socket.
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool resolve(const std::string& host, in_addr& out) {
  if (startsWithLetter(host)) return lookupName(host, out);
  // inet_aton reads the same forms as the Windows inet_addr; the all-ones
  // address is that function's failure marker and counts as invalid.
  if (host.empty() || inet_aton(host.c_str(), &out) == 0) return false;
  return out.s_addr != INADDR_NONE;
}

uint16_t checksum(const unsigned char* p, size_t n) {
  uint32_t sum = 0;
  // Sums big-endian 16-bit words: bytes 0x08 0x00 0x00 0x00 give 0x0800, and the final complement
  // 0xF7FF.
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n % 2) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // Carries above bit 15 are folded back in until none remain: 0x1FFFE becomes 0xFFFE + 1 =
  // 0xFFFF, whose complement is 0.
  return static_cast<uint16_t>(~sum);
}

// Only three send errors have their own status; any other errno is a general failure.
int statusOfErrno(int err) {
  switch (err) {
    case ENETUNREACH:
      return 11002;
    case EHOSTUNREACH:
      return 11003;
    case EMSGSIZE:
      return 11009;
    default:
      return kPingGeneralFailure;
  }
}

#if defined(__linux__)
// A datagram ICMP socket reports ICMP errors through its error queue.
int readErrorQueue(int fd) {
  char control[512];
  unsigned char data[128];
  iovec iov{data, sizeof data};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  if (recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return 0;
  // Uses the first IP_RECVERR control message: an ICMP origin maps its type and code, any other
  // origin its errno.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
    sock_extended_err err;
    std::memcpy(&err, CMSG_DATA(c), sizeof err);
    if (err.ee_origin == SO_EE_ORIGIN_ICMP) return icmpErrorStatus(err.ee_type, err.ee_code);
    return statusOfErrno(static_cast<int>(err.ee_errno));
  }
  return kPingGeneralFailure;
}
#endif

// Interprets one received message; 0 = our reply, -1 = not ours, else a status.
int classify(const unsigned char* p, size_t n, bool raw, uint16_t id, uint16_t seq) {
  if (raw) {  // a raw socket delivers the IP header first
    if (n < 20) return -1;
    // The header length is the low nibble in 32-bit words: a first byte of 0x45 gives 5 * 4 = 20
    // bytes.
    size_t ihl = static_cast<size_t>(p[0] & 0x0F) * 4;
    if (n < ihl + 8) return -1;
    p += ihl;
    n -= ihl;
  }
  if (n < 8) return -1;
  auto field16 = [](const unsigned char* q) { return static_cast<uint16_t>(q[0] << 8 | q[1]); };
  int type = p[0];
  if (type == ICMP_ECHOREPLY) {
    // The kernel sets and filters the identifier of a datagram socket.
    bool ours = field16(p + 6) == seq && (!raw || field16(p + 4) == id);
    return ours ? 0 : -1;
  }
  // An echo request seen on a raw socket, and any non-reply on a datagram socket, is ignored.
  if (!raw || type == ICMP_ECHO) return -1;
  // An ICMP error quotes the IP header and first 8 bytes of our request.
  if (n < 8 + 20) return -1;
  const unsigned char* inner = p + 8;
  size_t innerIhl = static_cast<size_t>(inner[0] & 0x0F) * 4;
  if (n < 8 + innerIhl + 8) return -1;
  const unsigned char* request = inner + innerIhl;
  // Only an error quoting an echo request with our identifier and sequence is taken, so errors
  // about other traffic do not end the wait.
  if (request[0] != ICMP_ECHO || field16(request + 4) != id || field16(request + 6) != seq) return -1;
  return icmpErrorStatus(type, p[1]);
}

}  // namespace

int HB_PING(const std::string& host) {
  in_addr addr{};
  if (!resolve(host, addr)) return kPingBadHost;

  bool raw = false;
  // The datagram socket is tried first; the raw one only when that fails, and raw records which
  // kind is open because the two deliver messages differently.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  if (fd < 0) return kPingNoHandle;
  Socket sock(fd);
#if defined(__linux__)
  if (!raw) {
    int on = 1;
    // Without IP_RECVERR a datagram ICMP socket would not queue ICMP errors for readErrorQueue.
    setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
  }
#endif

  // Room for an IP header (up to 60 bytes) before the reply, and for the IP
  // header and 8 bytes of our request that an ICMP error quotes.
  constexpr size_t kReplySize = 60 + 8 + 60 + 8 + kDataSize;
  std::unique_ptr<unsigned char[]> reply(new (std::nothrow) unsigned char[kReplySize]);
  if (!reply) return kPingNoMemory;

  // The identifier is the low 16 bits of the process id, and the static sequence grows with each
  // call, wrapping after 65535, so replies to an earlier ping are not taken for this one.
  const uint16_t id = static_cast<uint16_t>(::getpid() & 0xFFFF);
  static uint16_t sequence = 0;
  const uint16_t seq = ++sequence;
  // Zero-initialised: the code and checksum fields must be zero while the checksum is computed.
  unsigned char packet[8 + kDataSize] = {};
  packet[0] = ICMP_ECHO;
  // Identifier and sequence go high byte first, in network order, at bytes 4 to 7.
  packet[4] = static_cast<unsigned char>(id >> 8);
  packet[5] = static_cast<unsigned char>(id & 0xFF);
  packet[6] = static_cast<unsigned char>(seq >> 8);
  packet[7] = static_cast<unsigned char>(seq & 0xFF);
  fillData(packet + 8);
  uint16_t sum = checksum(packet, sizeof packet);
  packet[2] = static_cast<unsigned char>(sum >> 8);
  packet[3] = static_cast<unsigned char>(sum & 0xFF);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = addr;
  if (::sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
    return statusOfErrno(errno);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
  for (;;) {
    // The time left is recomputed each round, so foreign messages and interrupted polls never
    // stretch the wait past one second in total.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kPingTimedOut;
    pollfd pfd{fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return kPingGeneralFailure;
    if (ready == 0) return kPingTimedOut;
#if defined(__linux__)
    // A pending error on the datagram socket is read from the error queue instead of the data
    // queue.
    if (!raw && (pfd.revents & POLLERR)) return readErrorQueue(fd);
#endif
    ssize_t n = ::recv(fd, reply.get(), kReplySize, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
#if defined(__linux__)
      if (!raw) return readErrorQueue(fd);
#endif
      return statusOfErrno(errno);
    }
    int status = classify(reply.get(), static_cast<size_t>(n), raw, id, seq);
    // -1 (not ours) keeps waiting; 0 or an ICMP error status ends the ping.
    if (status >= 0) return status;
  }
}

#endif

int icmpErrorStatus(int type, int code) {
  switch (type) {
    case 3:  // destination unreachable
      // Codes 0 to 3 map in order, so code 2 (protocol unreachable) gives 11004; codes above 4
      // give 11003.
      if (code >= 0 && code <= 3) return 11002 + code;
      return code == 4 ? 11009 : 11003;  // 4: fragmentation needed
    case 11:  // time exceeded
      return code == 1 ? 11014 : 11013;
    case 12:  // parameter problem
      return 11015;
    case 4:  // source quench
      return 11016;
    default:
      return kPingGeneralFailure;
  }
}

std::string pingMessage(int code) {
  // Codes outside the table, such as 1, 2 and 3 for a bad host, a missing socket or no memory,
  // fall to the default text.
  switch (code) {
    case 11001: return "The reply buffer was too small.";
    case 11002: return "The destination network was unreachable.";
    case 11003: return "The destination host was unreachable.";
    case 11004: return "The destination protocol was unreachable.";
    case 11005: return "The destination port was unreachable.";
    case 11006: return "Insufficient IP resources were available.";
    case 11007: return "A bad IP option was specified.";
    case 11008: return "A hardware error occurred.";
    case 11009: return "The packet was too big.";
    case 11010: return "The request timed out.\r\nInternet Connection Not Available";
    case 11011: return "A bad request.";
    case 11012: return "A bad route.";
    case 11013: return "The time to live (TTL) expired in transit.";
    case 11014: return "The time to live expired during fragment reassembly.";
    case 11015: return "A parameter problem.";
    case 11016: return "Datagrams are arriving too fast to be processed\r\n and datagrams may have been discarded.";
    case 11017: return "An IP option was too big.";
    case 11018: return "A bad destination.";
    case 11050: return "A general failure\r\nThis error can be returned for some malformed ICMP packets.";
    default: return "Internet Connection Not Available";
  }
}

bool ISINTERNET() {
  const std::string host = appConfig().CheckHost;
  if (host.empty()) return true;
  int code = HB_PING(host);
  if (code == kPingAnswered) return true;
  ui().msgBox(pingMessage(code), "", MsgIcon::Info);
  return false;
}

}  // namespace postkeep::core
