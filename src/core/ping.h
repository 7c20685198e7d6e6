// The connectivity check: one ICMP echo request to a host.
#pragma once

#include <string>

namespace postkeep::core {

// Result codes of HB_PING besides the IP status codes (11001..11050).
inline constexpr int kPingAnswered = 0;
inline constexpr int kPingBadHost = 1;   // name does not resolve / invalid address
inline constexpr int kPingNoHandle = 2;  // no ICMP socket or handle
inline constexpr int kPingNoMemory = 3;  // no reply buffer
inline constexpr int kPingTimedOut = 11010;
inline constexpr int kPingGeneralFailure = 11050;

// Sends one echo request (32 data bytes: "Data Buffer" and 21 zero bytes,
// no IP options, 1000 ms time-out) and returns 0 when a reply came back.
// A host whose first character is a letter is resolved by name (first IPv4
// address); any other text must be a dotted IPv4 address ("255.255.255.255"
// is invalid). Other results: 1, 2, 3 above, or an IP status code.
//
// POSIX: an unprivileged ICMP datagram socket where the system allows it
// (net.ipv4.ping_group_range), else a raw ICMP socket (root or CAP_NET_RAW);
// neither gives 2. A time-out gives 11010; an ICMP error reply gives the
// matching status: destination unreachable codes 0..3 give 11002..11005 (net,
// host, protocol, port), code 4 (fragmentation needed) 11009, other codes
// 11003; time exceeded 11013 (in transit) or 11014 (reassembly); parameter
// problem 11015; source quench 11016. A send the system refuses gives 11002
// (network unreachable), 11003 (host unreachable), 11009 (message too long)
// or else 11050. Windows: the system ICMP API, whose last error is the status.
int HB_PING(const std::string& host);

// The IP status for an ICMP error message of this type and code.
int icmpErrorStatus(int type, int code);

// The message the connectivity check shows for a result code.
std::string pingMessage(int code);

// ISINTERNET: pings appConfig().CheckHost; true when it answered. Otherwise
// shows pingMessage(code) in an information box with an empty title and
// returns false. An empty CheckHost skips the check and returns true.
bool ISINTERNET();

}  // namespace postkeep::core
