// Per-address limits against a client that holds a whole IPv6 /64 and speaks from a new address
// of it for every connection. The test runs in a network namespace of its own, whose loopback
// carries addresses of two /64s; the server listens on one of them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "server_harness.h"

namespace pondra::testing {
namespace {

// The kernel's struct in6_ifreq, which <linux/ipv6.h> declares beside names that clash with libc's.
struct AddressRequest {
  in6_addr address;
  uint32_t prefix_length;
  int interface_index;
};

// A network namespace for this thread (and the server threads it starts) with loopback up and
// the given addresses on it; false where the process may not make one.
bool OwnNetworkWith(const std::vector<std::string>& addresses) {
  if (::unshare(CLONE_NEWNET) != 0) return false;
  const int v4 = ::socket(AF_INET, SOCK_DGRAM, 0), v6 = ::socket(AF_INET6, SOCK_DGRAM, 0);
  bool ok = v4 >= 0 && v6 >= 0;
  ifreq up{};
  std::strncpy(up.ifr_name, "lo", IFNAMSIZ - 1);
  ok = ok && ::ioctl(v4, SIOCGIFFLAGS, &up) == 0;
  up.ifr_flags = static_cast<short>(up.ifr_flags | IFF_UP);
  ok = ok && ::ioctl(v4, SIOCSIFFLAGS, &up) == 0;
  for (const std::string& a : addresses) {
    AddressRequest request{};
    request.prefix_length = 64;
    request.interface_index = static_cast<int>(::if_nametoindex("lo"));
    ok = ok && ::inet_pton(AF_INET6, a.c_str(), &request.address) == 1 && ::ioctl(v6, SIOCSIFADDR, &request) == 0;
  }
  if (v4 >= 0) ::close(v4);
  if (v6 >= 0) ::close(v6);
  return ok;
}

// A connection from `source` to the server at [fd00:64::1]:port; -1 when it cannot be made.
int ConnectFrom(const std::string& source, std::uint16_t port) {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 from{}, to{};
  from.sin6_family = to.sin6_family = AF_INET6;
  ::inet_pton(AF_INET6, source.c_str(), &from.sin6_addr);
  ::inet_pton(AF_INET6, "fd00:64::1", &to.sin6_addr);
  to.sin6_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
    return fd;
  ::close(fd);
  return -1;
}

// The answer's status line once it came, or 0 when the connection was closed unanswered.
int ReadStatus(int fd) {
  std::string got;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (got.find("\r\n") == std::string::npos && ::poll(&p, 1, 10000) > 0) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(got.substr(9, 3)) : 0;
}

// One request from `source`; the answer's status, or 0 when the connection was closed unanswered.
int StatusFrom(const std::string& source, std::uint16_t port, const std::string& request) {
  const int fd = ConnectFrom(source, port);
  if (fd < 0) return 0;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const int status = ReadStatus(fd);
  ::close(fd);
  return status;
}

TEST(Ipv6LimitsTest, EveryAddressOfOneSlash64CountsAsOneClient) {
  std::vector<std::string> addresses = {"fd00:64::1", "fd00:65::1"};
  for (int i = 2; i < 12; ++i) addresses.push_back("fd00:64::" + std::to_string(i));
  if (!OwnNetworkWith(addresses)) GTEST_SKIP() << "this process may not make a network namespace of its own";
  ServerHarness harness([](server::ServerSettings& s) {
    s.listen_address = "fd00:64::1";
    s.http.collection_reads_per_address = 3;
    s.http.collection_window_s = 3600;
  });
  const std::uint16_t port = harness.server().Port();
  const std::string read_all = "GET /users.json HTTP/1.1\r\nConnection: close\r\n\r\n";
  int answered = 0, refused = 0;
  for (int i = 2; i < 12; ++i) {
    const int status = StatusFrom("fd00:64::" + std::to_string(i), port, read_all);
    answered += status == 200;
    refused += status == 429;
  }
  EXPECT_EQ(answered, 3) << "ten addresses of one /64 read the whole collection as one client";
  EXPECT_EQ(refused, 7);
  EXPECT_EQ(StatusFrom("fd00:65::1", port, read_all), 200) << "another /64 is another client";
}

TEST(Ipv6LimitsTest, ConnectionsOfOneSlash64ShareTheirCap) {
  std::vector<std::string> addresses = {"fd00:64::1", "fd00:65::1", "fd00:64::2", "fd00:64::3", "fd00:64::4"};
  if (!OwnNetworkWith(addresses)) GTEST_SKIP() << "this process may not make a network namespace of its own";
  ServerHarness harness([](server::ServerSettings& s) {
    s.listen_address = "fd00:64::1";
    s.connections.max_connections_per_address = 2;
  });
  const std::uint16_t port = harness.server().Port();
  // Two connections held open from two addresses of the /64, then a third from a third address.
  const int first = ConnectFrom("fd00:64::2", port), second = ConnectFrom("fd00:64::3", port);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  const std::string health = "GET /healthz HTTP/1.1\r\n\r\n";
  for (const int fd : {first, second}) {  // both are served, so both hold their slot
    ::send(fd, health.data(), health.size(), MSG_NOSIGNAL);
    ASSERT_EQ(ReadStatus(fd), 200);
  }
  EXPECT_EQ(StatusFrom("fd00:64::4", port, health), 0) << "a third address of the /64 got a third connection";
  EXPECT_EQ(StatusFrom("fd00:65::1", port, health), 200) << "another /64 is another client";
  ::close(first);
  ::close(second);
}

}  // namespace
}  // namespace pondra::testing
