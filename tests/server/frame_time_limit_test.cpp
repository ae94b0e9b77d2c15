// A WebSocket peer that trickles its frames, a byte or a fragment at a time, is never silent;
// the frame time limit closes it all the same. A real server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hand_websocket.h"
#include "server_harness.h"

namespace pondra::testing {
namespace {

using Bytes = HandWebSocket::Bytes;

double Metric(uint16_t port, const std::string& name) {
  const std::string answer =
      RawHttpExchange(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", std::chrono::seconds(10));
  const auto at = answer.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(answer.substr(at + name.size() + 2));
}

TEST(FrameTimeLimitTest, AFrameOrMessageTrickledInPiecesIsClosedOnceItTakesLongerThanTheLimit) {
  ServerHarness harness([](server::ServerSettings& s) { s.connections.frame_timeout_ms = 1000; });
  const uint16_t port = harness.server().Port();
  // A binary frame of 100 bytes, to be sent a byte at a time; and a message in one-byte
  // fragments, each of them a whole frame, to be sent a fragment at a time.
  const Bytes frame = HandWebSocket::Frame(wire::opcode::kBinary, Bytes(100, 0xA0));
  std::vector<Bytes> bytes_one_by_one;
  for (const uint8_t b : frame) bytes_one_by_one.push_back({b});
  std::vector<Bytes> fragments = {HandWebSocket::Fragment(true, {0xA1})};
  for (int i = 0; i < 100; ++i) fragments.push_back(HandWebSocket::Fragment(false, {0xA0}));
  const struct {
    const char* name;
    std::vector<Bytes> pieces;
  } cases[] = {{"a frame a byte at a time", bytes_one_by_one}, {"a message a fragment at a time", fragments}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandWebSocket ws(port);
    ASSERT_EQ(ws.status(), 101) << ws.head();
    ASSERT_TRUE(ws.Send(HandWebSocket::Hello()));
    ASSERT_TRUE(ws.WaitForMessage(std::chrono::seconds(5))) << "no answer to the hello";
    // Each piece, then up to 300 ms for the server's close: the pace of the trickle is this wait
    // for the close it should bring.
    const auto start = std::chrono::steady_clock::now();
    std::optional<HandWebSocket::CloseFrame> close;
    std::size_t sent = 0;
    while (!close && sent < 30 && ws.Send(c.pieces[sent])) {
      ++sent;
      close = ws.WaitForClose(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(close.has_value()) << sent << " pieces over "
                                   << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                                   << " s, and the connection still open";
    EXPECT_EQ(close->code, 1008);
    EXPECT_EQ(close->reason, "frame too slow");
  }
  EXPECT_EQ(Metric(port, "pondra_frame_timeout_closes_total"), 2);
  // A frame that comes whole is not affected, however long the connection lives.
  HandWebSocket whole(port);
  ASSERT_EQ(whole.status(), 101);
  ASSERT_TRUE(whole.Send(HandWebSocket::Hello()));
  EXPECT_TRUE(whole.WaitForMessage(std::chrono::seconds(5)));
  const auto unexpected = whole.WaitForClose(std::chrono::milliseconds(1500));
  EXPECT_FALSE(unexpected.has_value()) << unexpected->code << " " << unexpected->reason;
}

}  // namespace
}  // namespace pondra::testing
