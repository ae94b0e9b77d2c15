// The server's own WebSocket framing, seen from a raw socket: fragments, control frames between
// them, several frames in one write, protocol violations, the close handshake, keep-alive pings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "raw_http.h"
#include "raw_websocket.h"
#include "server_harness.h"

namespace pondra::testing {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

Bytes CloseCode(uint16_t code) { return {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)}; }

Bytes Repeat(const Bytes& frame, int times) {
  Bytes out;
  out.reserve(frame.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// One value of the server's /metrics, read over a plain HTTP connection.
double Metric(uint16_t port, const std::string& name) {
  const std::string answer = pondra::testing::RawHttpExchange(
      port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", std::chrono::seconds(10));
  const auto at = answer.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(answer.substr(at + name.size() + 2));
}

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
  const auto close = ws.ReadFrameAfterReports();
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

// Control frames and empty fragments cost the server a handler each, like messages: a flood of
// them, sent without reading a byte, is closed by the rate limit, and the pongs it asked for do
// not pile up (one answers every ping that came before it).
TEST(RoomFramingTest, FloodsOfControlFramesAndEmptyFragmentsAreClosedByTheRateLimit) {
  ServerHarness harness([](server::ServerSettings& s) { s.connections.messages_per_second = 100; });
  const Bytes hello = RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}}));
  const struct {
    const char* what;
    Bytes flood;
  } cases[] = {
      {"pings of 125 bytes", Repeat(RawSocket::Frame(0x89, Bytes(125, 'p')), 20000)},
      {"pongs", Repeat(RawSocket::Frame(0x8A, {}), 20000)},
      {"empty continuations",
       [] {
         Bytes flood = RawSocket::Frame(0x02, {});  // a binary message begins, never to end
         const Bytes more = Repeat(RawSocket::Frame(0x00, {}), 20000);
         flood.insert(flood.end(), more.begin(), more.end());
         return flood;
       }()},
  };
  for (const auto& c : cases) {
    RawSocket ws(harness.server().Port());
    ws.Write(hello);
    ASSERT_FALSE(ws.ReportsUntil("connected").empty()) << c.what;
    EXPECT_GT(ws.WriteWhatGoes(c.flood), 500u * 6) << c.what;  // written before a byte is read
    std::size_t pongs = 0;
    std::optional<WsFrame> frame;
    while ((frame = ws.ReadFrame()) && frame->opcode() != 0x8) pongs += frame->opcode() == 0xA;
    ASSERT_TRUE(frame) << c.what << ": no close after " << pongs << " pongs";
    EXPECT_EQ(Bytes(frame->payload.begin(), frame->payload.begin() + 2), CloseCode(1008)) << c.what;
    EXPECT_EQ(std::string(frame->payload.begin() + 2, frame->payload.end()), "message rate limit") << c.what;
    EXPECT_LE(pongs, 101u) << c.what;  // a second's worth at most
  }
  EXPECT_GE(Metric(harness.server().Port(), "pondra_rate_limited_closes_total"), 3);
}

// Members of a busy room that never read: the reports they miss are held once for all of them,
// each one's queue is capped in bytes, and a reader over the cap is closed with 1008 "reader too
// slow" while the sender goes on. Small reports are the case where many of them leave in one
// write (as batches), large ones where one report fills a write.
TEST(RoomFramingTest, ReadersThatFallBehindAreClosedOnceTheirQueueIsOverItsBytes) {
  constexpr std::size_t kCap = 256 * 1024;
  const struct {
    std::size_t event_bytes;
    int per_burst;
  } cases[] = {{8000, 128}, {200, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.event_bytes) + "-byte events");
    // The readers keep pinging, so however slowly the sender's events go in, it is their queues
    // that end them and not the idle timeout. That timeout also ends a close stuck behind the
    // backlog: a few seconds, longer than a busy machine keeps a server thread waiting, and
    // short enough to wait for.
    ServerHarness harness([](server::ServerSettings& s) {
      s.connections.messages_per_second = 0;
      s.connections.max_queued_bytes = kCap;
      s.connections.idle_timeout_ms = 3000;
    });
    const auto hello = [](const std::string& user) {
      return RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", user}}));
    };
    RawSocket sender(harness.server().Port());
    sender.Write(hello("sender"));
    ASSERT_FALSE(sender.ReportsUntil("connected").empty());
    sender.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "create"}, {"name", "busy"}, {"max", 8}, {"id", 1}})));
    ASSERT_FALSE(sender.ReportsUntil("joined").empty());
    constexpr int kReaders = 4;
    std::vector<std::unique_ptr<RawSocket>> readers;
    for (int i = 0; i < kReaders; ++i) {
      readers.push_back(std::make_unique<RawSocket>(harness.server().Port(), 16 * 1024));
      readers.back()->Write(hello("slow" + std::to_string(i)));
      ASSERT_FALSE(readers.back()->ReportsUntil("connected").empty());
      readers.back()->Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "join"}, {"name", "busy"}, {"id", 2}})));
      ASSERT_FALSE(readers.back()->ReportsUntil("joined").empty());
    }
    // From here until it stops, only this thread writes to the readers; it wakes every 50 ms.
    const Bytes ping = RawSocket::Frame(0x89, {});
    std::atomic<bool> stop_pinging{false};
    std::thread keep_heard([&] {
      while (!stop_pinging) {
        for (auto& reader : readers) reader->WriteWhatGoes(ping);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    // 48 bursts of events: far more than the readers' socket buffers and their queues can hold.
    const Bytes event = RawSocket::Frame(
        0x82, RawSocket::Cbor({{"op", "event"}, {"code", 1}, {"data", {{"p", json::binary(Bytes(c.event_bytes, 0xAB))}}}}));
    double most_queued = 0;
    for (int burst = 0; burst < 48; ++burst) {
      sender.Write(Repeat(event, c.per_burst));
      most_queued = std::max(most_queued, Metric(harness.server().Port(), "pondra_queued_report_bytes"));
    }
    // Their closes are stuck behind their backlogs until the idle timeout ends them; the sender
    // pings too meanwhile, or the same timeout would end it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (harness.server().Counts().active_members > 1 && std::chrono::steady_clock::now() < deadline) {
      sender.Write(ping);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop_pinging = true;
    keep_heard.join();
    EXPECT_EQ(harness.server().Counts().active_members, 1u) << "the slow readers are still members";
    // What the server held for them never passed each one's cap by more than one write.
    EXPECT_LE(most_queued, kReaders * (kCap + 64.0 * 1024));
    EXPECT_EQ(Metric(harness.server().Port(), "pondra_slow_reader_closes_total"), kReaders);
    EXPECT_EQ(Metric(harness.server().Port(), "pondra_queued_report_bytes"), 0);
    for (auto& reader : readers) {
      std::optional<WsFrame> frame;
      while ((frame = reader->ReadFrame()) && frame->opcode() != 0x8) {
      }
      // The close may be lost with the backlog when the kernel's buffers were full; the end is not.
      if (frame) {
        EXPECT_EQ(std::string(frame->payload.begin() + 2, frame->payload.end()), "reader too slow");
      }
      EXPECT_TRUE(reader->ClosedByPeer());
    }
    sender.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "ping"}, {"t", 1}, {"id", 3}})));
    EXPECT_FALSE(sender.ReportsUntil("pong").empty()) << "the sender was cut off too";
  }
}

// A thread's writes wait for the end of its turn: a sender whose socket never runs dry (each
// read of the server finds more) must not hold them back, or its room mates would get nothing
// for as long as it sends.
TEST(RoomFramingTest, AFloodingSenderDoesNotHoldBackTheWritesOfItsThread) {
  ServerHarness harness([](server::ServerSettings& s) { s.connections.messages_per_second = 0; });
  const auto hello = [](const std::string& user) {
    return RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", user}}));
  };
  RawSocket sender(harness.server().Port());
  sender.Write(hello("sender"));
  ASSERT_FALSE(sender.ReportsUntil("connected").empty());
  sender.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "create"}, {"name", "flood"}, {"max", 4}, {"id", 1}})));
  ASSERT_FALSE(sender.ReportsUntil("joined").empty());
  RawSocket reader(harness.server().Port());
  reader.Write(hello("reader"));
  ASSERT_FALSE(reader.ReportsUntil("connected").empty());
  reader.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "join"}, {"name", "flood"}, {"id", 2}})));
  ASSERT_FALSE(reader.ReportsUntil("joined").empty());
  const Bytes burst = Repeat(
      RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "event"}, {"code", 1}, {"data", {{"p", json::binary(Bytes(1000, 0xAB))}}}})),
      64);
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::thread flood([&] {
    for (int i = 0; i < 4000 && !stop; ++i) sender.Write(burst);
    finished = true;
  });
  EXPECT_FALSE(reader.ReportsUntil("event").empty());
  EXPECT_FALSE(finished.load()) << "no event reached the reader before the flood ended";
  stop = true;
  flood.join();
}

// A member that keeps sending but never reads is not silent, but the server's writes to it
// stop: once a write has waited the idle timeout, the connection ends.
TEST(RoomFramingTest, MemberThatSendsButNeverReadsIsDroppedOnceAWriteStalls) {
  ServerHarness harness([](server::ServerSettings& s) {
    s.connections.messages_per_second = 0;
    s.connections.idle_timeout_ms = 600;
    s.connections.max_queued_bytes = 256 * 1024 * 1024;  // the queue cap is not what ends it here
  });
  const auto hello = [](const std::string& user) {
    return RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", user}}));
  };
  RawSocket sender(harness.server().Port());
  sender.Write(hello("sender"));
  ASSERT_FALSE(sender.ReportsUntil("connected").empty());
  sender.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "create"}, {"name", "stall"}, {"id", 1}})));
  ASSERT_FALSE(sender.ReportsUntil("joined").empty());
  RawSocket member(harness.server().Port(), 16 * 1024);
  member.Write(hello("member"));
  ASSERT_FALSE(member.ReportsUntil("connected").empty());
  member.Write(RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "join"}, {"name", "stall"}, {"id", 2}})));
  ASSERT_FALSE(member.ReportsUntil("joined").empty());
  const Bytes event =
      RawSocket::Frame(0x82, RawSocket::Cbor({{"op", "event"}, {"code", 1}, {"data", {{"p", json::binary(Bytes(8000, 0xAB))}}}}));
  const Bytes flood = Repeat(event, 1024);  // 8 MB: more than the member's side can take unread
  // The member pings at least every 100 ms and reads nothing, while the flood goes in as fast as
  // the server takes it: however slowly the server reads the flood, the member is never silent.
  const Bytes ping = RawSocket::Frame(0x89, {});
  std::size_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);  // after the last progress
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    if (const std::size_t n = sent < flood.size() ? sender.WriteWhatGoes(std::span(flood).subspan(sent)) : 0; n > 0) {
      sent += n;
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    }
    member.WriteWhatGoes(ping);
    pollfd p[2] = {{member.fd(), POLLRDHUP, 0}, {sender.fd(), static_cast<short>(sent < flood.size() ? POLLOUT : 0), 0}};
    ended = ::poll(p, 2, 100) > 0 && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  EXPECT_TRUE(ended) << "the member is still connected";
  EXPECT_GE(Metric(harness.server().Port(), "pondra_slow_reader_closes_total"), 1);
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
  // Reads member i's reports until `done`, keeping the event numbers it got; false when the
  // connection ends, goes quiet, or 20 s pass (the server's pings and stats pushes would
  // otherwise keep a member that lost an event reading for ever).
  std::vector<std::vector<int>> seen(4);
  std::vector<bool> joined(4, false);
  const auto read_until = [&](int i, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      const auto frame = clients[i]->ReadFrame();
      if (!frame) return false;
      if (frame->opcode() != 2) continue;
      const json report = json::from_cbor(frame->payload);
      const json list = report["op"] == "batch" ? report["msgs"] : json::array({report});
      for (const auto& r : list) {
        if (r["op"] == "joined") joined[i] = true;
        if (r["op"] == "event") seen[i].push_back(r["data"]["n"].get<int>());
      }
    }
    return true;
  };
  // A join may be handled after bursts written later (another thread): the last burst goes out
  // once every member has joined, so each of them must get it.
  for (int i = 1; i < 4; ++i) ASSERT_TRUE(read_until(i, [&] { return joined[i]; })) << "member " << i << " never joined";
  send_events();
  for (int i = 1; i < 4; ++i) {
    const bool all = read_until(i, [&] { return !seen[i].empty() && seen[i].back() == sent; });
    ASSERT_TRUE(all) << "member " << i << " stopped after event " << (seen[i].empty() ? 0 : seen[i].back());
    // From the first event after its join to the last: every one, in order.
    for (std::size_t k = 1; k < seen[i].size(); ++k) ASSERT_EQ(seen[i][k], seen[i][k - 1] + 1) << "member " << i;
  }
}

}  // namespace
}  // namespace pondra::testing
