#pragma once
// The name a client is counted under by every per-address limit (connections, rooms, logins,
// guest claims, collection reads). One IPv4 address is one client; an IPv6 site gets a whole
// prefix (a /64 as a rule) and picks any address in it, so it is counted by that prefix. An IPv4
// address mapped into IPv6 (::ffff:a.b.c.d) is counted as the IPv4 address.
#include <string>

namespace pondra::server {

// `address` as the socket gave it ("192.0.2.7", "2001:db8::1"); anything unreadable is kept as it
// is. `ipv6_prefix_bits` from 1 to 128 (128: the whole address).
std::string PeerKey(const std::string& address, int ipv6_prefix_bits);

}  // namespace pondra::server
