// The server's own WebSocket framing, seen from a raw socket: fragments, control frames between
// them, several frames in one write, protocol violations, the close handshake, keep-alive pings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>

#include "server_harness.h"

namespace pondra::testing {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

struct WsFrame {
  uint8_t head = 0;  // FIN, RSV and opcode
  Bytes payload;
  uint8_t opcode() const { return head & 0x0F; }
};

// A client that writes frames by hand (masked, as clients must) and reads the server's.
class RawSocket {
 public:
  explicit RawSocket(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    Write(Bytes(request.begin(), request.end()));
    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
      const auto byte = ReadBytes(1);
      if (byte.empty()) break;
      answer.push_back(static_cast<char>(byte[0]));
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
  }
  ~RawSocket() { ::close(fd_); }

  static Bytes Frame(uint8_t head, const Bytes& payload, bool masked = true) {
    Bytes out = {head};
    const std::size_t n = payload.size();
    const uint8_t mask_bit = masked ? 0x80 : 0x00;
    if (n < 126) {
      out.push_back(static_cast<uint8_t>(mask_bit | n));
    } else {
      out.insert(out.end(), {static_cast<uint8_t>(mask_bit | 126), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    }
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) out.insert(out.end(), mask, mask + 4);
    for (std::size_t i = 0; i < n; ++i) out.push_back(masked ? payload[i] ^ mask[i & 3] : payload[i]);
    return out;
  }
  static Bytes Cbor(const json& message) { return json::to_cbor(message); }

  void Write(const Bytes& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

  // Exactly `n` bytes, or fewer when the connection ends or nothing comes for five seconds.
  Bytes ReadBytes(std::size_t n) {
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t buffer[4096];
      const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }

  std::optional<WsFrame> ReadFrame() {
    const Bytes head = ReadBytes(2);
    if (head.size() < 2) return std::nullopt;
    EXPECT_EQ(head[1] & 0x80, 0) << "server frames are not masked";
    std::size_t n = head[1] & 0x7F;
    if (n == 126) {
      const Bytes ext = ReadBytes(2);
      n = static_cast<std::size_t>(ext[0]) << 8 | ext[1];
    } else if (n == 127) {
      const Bytes ext = ReadBytes(8);
      n = 0;
      for (const uint8_t b : ext) n = n << 8 | b;
    }
    WsFrame frame{head[0], ReadBytes(n)};
    if (frame.payload.size() != n) return std::nullopt;
    return frame;
  }

  // The next reports (batches unpacked) until one with `op` came; the ops seen on the way.
  std::vector<std::string> ReportsUntil(const std::string& op) {
    std::vector<std::string> ops;
    while (true) {
      const auto frame = ReadFrame();
      if (!frame) return ops;
      if (frame->opcode() != 2) continue;
      const json report = json::from_cbor(frame->payload);
      const json list = report["op"] == "batch" ? report["msgs"] : json::array({report});
      for (const auto& r : list) ops.push_back(r["op"]);
      for (const auto& r : list) {
        if (r["op"] == op) return ops;
      }
    }
  }

  bool ClosedByPeer() { return ReadBytes(1).empty(); }

 private:
  int fd_ = -1;
};

Bytes CloseCode(uint16_t code) { return {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)}; }

TEST(RoomFramingTest, FragmentsControlFramesBetweenThemAndPipelinedFramesAreAllHandled) {
  ServerHarness harness;
  RawSocket ws(harness.server().Port());
  const Bytes hello = RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", "raw"}});
  const std::size_t cut = hello.size() / 2;
  Bytes stream = RawSocket::Frame(0x02, Bytes(hello.begin(), hello.begin() + cut));  // binary, not final
  const Bytes ping_payload = {'h', 'i'};
  const Bytes ping = RawSocket::Frame(0x89, ping_payload);  // a ping between the fragments
  stream.insert(stream.end(), ping.begin(), ping.end());
  const Bytes rest = RawSocket::Frame(0x80, Bytes(hello.begin() + cut, hello.end()));  // final continuation
  stream.insert(stream.end(), rest.begin(), rest.end());
  ws.Write(stream);
  const auto pong = ws.ReadFrame();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->head, 0x8A);
  EXPECT_EQ(pong->payload, ping_payload);
  const auto greeting = ws.ReportsUntil("connected");
  EXPECT_NE(std::find(greeting.begin(), greeting.end(), "connected"), greeting.end());
  // Two requests in one write: both answered, in order.
  Bytes both = RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "create"}, {"name", "framed"}, {"id", 1}}));
  const Bytes second = RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "ping"}, {"t", 5}, {"id", 2}}));
  both.insert(both.end(), second.begin(), second.end());
  ws.Write(both);
  const auto ops = ws.ReportsUntil("pong");
  const auto joined = std::find(ops.begin(), ops.end(), "joined");
  const auto pong_report = std::find(ops.begin(), ops.end(), "pong");
  ASSERT_NE(joined, ops.end());
  ASSERT_NE(pong_report, ops.end());
  EXPECT_LT(joined, pong_report);
  // A close is echoed, then the server ends the connection.
  ws.Write(RawSocket::Frame(0x88, CloseCode(1000)));
  const auto close = ws.ReadFrame();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->head, 0x88);
  EXPECT_EQ(close->payload, CloseCode(1000));
  EXPECT_TRUE(ws.ClosedByPeer());
  EXPECT_EQ(harness.server().Counts().clients, 0u);
}

TEST(RoomFramingTest, ProtocolViolationsAreClosedWith1002) {
  ServerHarness harness;
  const Bytes hello = RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}});
  const struct {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"unmasked", RawSocket::Frame(0x82, hello, false)},
      {"reserved bit", RawSocket::Frame(0xC2, hello)},
      {"continuation without a start", RawSocket::Frame(0x80, hello)},
      {"fragmented ping", RawSocket::Frame(0x09, {})},
      {"unknown opcode", RawSocket::Frame(0x83, hello)},
      {"close with a one-byte body", RawSocket::Frame(0x88, {0x03})},
      {"close with code 1006, which never travels", RawSocket::Frame(0x88, CloseCode(1006))},
      {"close with code 999", RawSocket::Frame(0x88, CloseCode(999))},
  };
  for (const auto& c : cases) {
    RawSocket ws(harness.server().Port());
    ws.Write(c.frame);
    const auto close = ws.ReadFrame();
    ASSERT_TRUE(close) << c.what;
    EXPECT_EQ(close->head, 0x88) << c.what;
    EXPECT_EQ(Bytes(close->payload.begin(), close->payload.begin() + 2), CloseCode(1002)) << c.what;
    EXPECT_TRUE(ws.ClosedByPeer()) << c.what;
  }
}

TEST(RoomFramingTest, QuietConnectionIsPingedThenDroppedWhenItNeverAnswers) {
  ServerHarness harness([](server::ServerSettings& s) { s.connections.idle_timeout_ms = 400; });
  RawSocket ws(harness.server().Port());
  ws.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}})));
  const auto greeting = ws.ReportsUntil("lobby");
  ASSERT_NE(std::find(greeting.begin(), greeting.end(), "lobby"), greeting.end());
  std::optional<WsFrame> frame;
  do {
    frame = ws.ReadFrame();  // a stats push may come first
  } while (frame && frame->opcode() != 0x9);
  ASSERT_TRUE(frame) << "no keep-alive ping";
  EXPECT_TRUE(ws.ClosedByPeer());  // the ping went unanswered
}

// Members that join move to their room's I/O thread; events that reach them while they move
// arrive all the same, in the order they were sent.
TEST(RoomFramingTest, MembersMovedToTheirRoomsThreadGetEveryEventInOrder) {
  ServerHarness harness([](server::ServerSettings& s) {
    s.threads = 4;  // four connections made one after the other land on four threads
    s.connections.messages_per_second = 0;
  });
  std::vector<std::unique_ptr<RawSocket>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<RawSocket>(harness.server().Port()));
    clients.back()->Write(RawSocket::Frame(
        0x82, RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", "m" + std::to_string(i)}})));
    ASSERT_FALSE(clients.back()->ReportsUntil("connected").empty());
  }
  RawSocket& sender = *clients[0];
  sender.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "create"}, {"name", "moved"}, {"max", 4}, {"id", 1}})));
  ASSERT_FALSE(sender.ReportsUntil("joined").empty());
  // Events stream out between the joins, so the others join and move while reports come.
  constexpr int kPerStep = 150;
  int sent = 0;
  const auto send_events = [&] {
    Bytes burst;
    for (int k = 0; k < kPerStep; ++k) {
      const Bytes frame = RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "event"}, {"code", 3}, {"data", {{"n", ++sent}}}}));
      burst.insert(burst.end(), frame.begin(), frame.end());
    }
    sender.Write(burst);
  };
  for (int i = 1; i < 4; ++i) {
    send_events();
    clients[i]->Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "join"}, {"name", "moved"}, {"id", 2}})));
  }
  send_events();
  for (int i = 1; i < 4; ++i) {
    std::vector<int> seen;
    while (seen.empty() || seen.back() < sent) {
      const auto frame = clients[i]->ReadFrame();
      ASSERT_TRUE(frame) << "member " << i << " stopped after event " << (seen.empty() ? 0 : seen.back());
      if (frame->opcode() != 2) continue;
      const json report = json::from_cbor(frame->payload);
      const json list = report["op"] == "batch" ? report["msgs"] : json::array({report});
      for (const auto& r : list) {
        if (r["op"] == "event") seen.push_back(r["data"]["n"].get<int>());
      }
    }
    // From the first event after its join to the last: every one, in order.
    for (std::size_t k = 1; k < seen.size(); ++k) ASSERT_EQ(seen[k], seen[k - 1] + 1) << "member " << i;
    EXPECT_EQ(seen.back(), sent);
  }
}

}  // namespace
}  // namespace pondra::testing
