// The IP information box (main menu "&About", item "&IP Info"): what the
// IP-information service at the IpInfoHost setting reports about the
// connection, then the local and the public IPv4 address. Both services are
// asked in-process through the HTTP binding; nothing runs in a shell and the
// clipboard is left alone. See service_call.h for how a window calls them
// without freezing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/service_call.h"

namespace postkeep::tools {

// Replies above these sizes count as no answer.
inline constexpr std::size_t kMaxIpInfoReply = 16u * 1024u;
inline constexpr std::size_t kMaxPublicIpReply = 64u * 1024u;

// The box for the window to show: the service's answer without its colour
// codes and braces, a line break, "Local  IP: " IPPRIVADA(), a line break,
// "Public IP: " IPPUBLICA(), a line break; title "About POSTKEEP", the
// information icon. When the service gives no usable answer (a failure, a
// status other than 200, a web page, blank text, a reply above
// kMaxIpInfoReply), its part is the line "No answer from " + URL + ": " + why.
// Empty when the control cancelled the call.
std::optional<ServiceBox> IP_INFO(const CallControl& control = {});

// The computer's local IPv4 address as dotted text: the address the system
// would send from toward the outside (found without sending anything), else
// the first IPv4 address of an interface that is up and no loopback, else
// the first address of the computer's own name, else "127.0.0.1".
std::string IPPRIVADA();

// The public address from the service at the PublicIpHost setting: its
// answer without surrounding blanks and line breaks, at most 16 characters
// (an IPv6 address is cut; so is an error page); "NIL" when there is no
// answer (a failure, blank text, a reply above kMaxPublicIpReply, cancelled).
std::string IPPUBLICA(const CallControl& control = {});

// Removes the escape character (code 27) and every "[", "39m", "92m", "94m",
// "95m", "96m", "{" and "}", in that order: the service's terminal colour
// codes and braces.
std::string stripColourCodes(std::string_view text);

}  // namespace postkeep::tools
