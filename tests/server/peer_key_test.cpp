// The name every per-address limit counts a client under.
#include "transport/peer_key.h"

#include <gtest/gtest.h>

namespace pondra::server {
namespace {

TEST(PeerKeyTest, IPv4ByAddressIPv6ByItsPrefix) {
  const struct {
    const char* address;
    int bits;
    const char* key;
  } cases[] = {
      {"192.0.2.7", 64, "192.0.2.7"},
      {"::ffff:192.0.2.7", 64, "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", 64, "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", 64, "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", 64, "2001:db8:1:3::/64"},
      {"2001:db8:1:2:aaaa::1", 56, "2001:db8:1::/56"},
      {"2001:db8:1:2ff:aaaa::1", 60, "2001:db8:1:2f0::/60"},
      {"2001:db8::1", 128, "2001:db8::1"},
      {"::1", 64, "::/64"},
      {"?", 64, "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(PeerKey(c.address, c.bits), c.key) << c.address << " /" << c.bits;
}

}  // namespace
}  // namespace pondra::server
