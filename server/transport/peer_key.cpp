#include "transport/peer_key.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace pondra::server {

std::string PeerKey(const std::string& address, int ipv6_prefix_bits) {
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text)) return text;
    return address;
  }
  const int bits = std::clamp(ipv6_prefix_bits, 1, 128);
  for (int byte = 0; byte < 16; ++byte) {
    const int kept = std::clamp(bits - byte * 8, 0, 8);
    v6.s6_addr[byte] &= static_cast<unsigned char>(0xFF00u >> kept);
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET6, &v6, text, sizeof text)) return address;
  return bits == 128 ? std::string(text) : std::string(text) + "/" + std::to_string(bits);
}

}  // namespace pondra::server
