/*
 * Builds the IP information box and the two address lookups behind it. ask() makes one
 * size-limited GET through the program's HTTP binding, letting sendPumped run window events until
 * it ends or the control cancels, and folds a cancel, a failure or a reply into one Answer.
 * IP_INFO asks the information service first, then IPPUBLICA asks the public-address service,
 * while IPPRIVADA finds the local address without any request; a cancel checked after each request
 * ends the box early.
 */
#include "tools/ip_info.h"

#include <arpa/inet.h>
#include <curl/curlver.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "core/app_config.h"

namespace postkeep::tools {
namespace {

constexpr std::string_view kSpace = " \t\r\n";
// Counted in UTF-8 characters, not bytes, by firstCharacters.
constexpr std::size_t kPublicIpChars = 16;

// What a service answered.
struct Answer {
  bool cancelled = false;
  std::string failure;  // the binding's failure text; empty when there was a reply
  int status = 0;
  std::string text;
};

// GETs the URL through the HTTP binding, letting window events run meanwhile.
// `as_command_line_client`: the service answers in the form it gives
// command-line HTTP clients (plain text rather than a web page).
Answer ask(const std::string& url, std::size_t limit, bool as_command_line_client, const CallControl& control) {
  Answer answer;
  std::unique_ptr<fetch::HttpRequest> request = fetch::createHttpRequest(fetch::kXmlHttp);
  if (!request) {
    answer.failure = "no HTTP request object";
    return answer;
  }
  try {
    request->open("GET", url, false);
    // "curl/" and the libcurl version are joined at compile time, so the service answers as to a
    // command-line client.
    if (as_command_line_client) request->setRequestHeader("User-Agent", "curl/" LIBCURL_VERSION);
    request->setMaxReplyBytes(limit);
    // An empty body; false from sendPumped means the control cancelled the wait, leaving status
    // and text unset.
    if (sendPumped(*request, {}, control)) {
      answer.status = request->status();
      answer.text = request->responseText();
    } else {
      answer.cancelled = true;
    }
  } catch (const fetch::HttpError& e) {
    answer.failure = e.description();
  }
  // Aborts after a reply, a cancel or a failure alike, so the handle is released once the answer
  // is copied.
  request->abort();
  return answer;
}

std::string_view trimmed(std::string_view text) {
  std::size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

// Why the information service's answer cannot be shown; empty when it can.
std::string unusable(const Answer& answer) {
  // Checked in this order, so a transport failure is reported before any status, and a reply
  // starting with '<' only after the blank check.
  if (!answer.failure.empty()) return answer.failure;
  if (answer.status != 200) return "HTTP status " + std::to_string(answer.status);
  std::string_view text = trimmed(answer.text);
  if (text.empty()) return "empty answer";
  if (text.front() == '<') return "a web page instead of the service's text";
  return {};
}

// The first `count` characters of well-formed UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size(); ++end) {
    bool starts_character = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    // Only bytes other than 10xxxxxx start a character; the loop stops at the start of character
    // count+1, so the last kept character keeps its continuation bytes: with count 2, "aéb" stops
    // at the b and gives "aé".
    if (starts_character && chars++ == count) break;
  }
  return text.substr(0, end);
}

std::string dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

// The source address of the route to the outside: a UDP socket connected to
// a documentation address (connecting sends nothing).
std::string routeAddress() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in outside{};
  outside.sin_family = AF_INET;
  outside.sin_port = htons(9);
  inet_pton(AF_INET, "198.51.100.1", &outside.sin_addr);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  std::string found;
  // Connecting a UDP socket only fixes its peer, which makes the system choose the local address
  // for that route; getsockname reads it, and INADDR_ANY there means none was chosen.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&outside), sizeof outside) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_addr.s_addr != INADDR_ANY)
    found = dotted(local.sin_addr);
  ::close(fd);
  return found;
}

std::string interfaceAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    // The first entry in getifaddrs order that is up, not loopback and IPv4 wins; the loop ends
    // once one is found.
    if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    found = dotted(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
  }
  ::freeifaddrs(list);
  return found;
}

std::string hostNameAddress() {
  char name[256] = {};
  // One byte short of the buffer, so the zeroed last byte always terminates the name.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &list) != 0) return {};
  std::string found = list ? dotted(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr) : "";
  ::freeaddrinfo(list);
  return found;
}

}  // namespace

std::string stripColourCodes(std::string_view text) {
  std::string out(text);
  for (std::string_view code : {std::string_view("\x1B"), std::string_view("["), std::string_view("39m"),
                                std::string_view("92m"), std::string_view("94m"), std::string_view("95m"),
                                std::string_view("96m"), std::string_view("{"), std::string_view("}")}) {
    // Each search resumes where the erased text was, so neighbouring repeats all go; removing one
    // kind after another turns "\x1B[92mText\x1B[39m" into "Text".
    for (std::size_t at = out.find(code); at != std::string::npos; at = out.find(code, at)) out.erase(at, code.size());
  }
  return out;
}

std::string IPPRIVADA() {
  // The three finders are tried in this order and the first non-empty address wins.
  for (std::string (*find)() : {routeAddress, interfaceAddress, hostNameAddress}) {
    std::string address = find();
    if (!address.empty()) return address;
  }
  return "127.0.0.1";
}

std::string IPPUBLICA(const CallControl& control) {
  Answer answer = ask(serviceUrl(core::appConfig().PublicIpHost), kMaxPublicIpReply, false, control);
  if (answer.cancelled || !answer.failure.empty()) return "NIL";
  // The HTTP status is not looked at: any reply text is trimmed, made well-formed UTF-8 and cut to
  // 16 characters.
  std::string address = firstCharacters(wellFormedUtf8(trimmed(answer.text)), kPublicIpChars);
  return address.empty() ? "NIL" : address;
}

std::optional<ServiceBox> IP_INFO(const CallControl& control) {
  const std::string url = serviceUrl(core::appConfig().IpInfoHost);
  Answer info = ask(url, kMaxIpInfoReply, true, control);
  // A cancelled first request ends the call before the public address is asked.
  if (info.cancelled) return std::nullopt;
  std::string why = unusable(info);
  // Even when the service's answer is unusable, the reason is followed by the local and public
  // addresses.
  std::string text = why.empty() ? wellFormedUtf8(stripColourCodes(info.text)) : "No answer from " + url + ": " + why;
  std::string public_address = IPPUBLICA(control);
  // Checked after IPPUBLICA, which reports a cancel only as "NIL".
  if (control.cancelled()) return std::nullopt;
  text += "\r\nLocal  IP: " + IPPRIVADA() + "\r\nPublic IP: " + public_address + "\r\n";
  return ServiceBox{std::move(text), "About POSTKEEP", core::MsgIcon::Info};
}

}  // namespace postkeep::tools
