// What one client host can take from everyone else: attacks from several loopback addresses
// (each 127.0.0.X is another host to the server) on the event caches and the property tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "raw_http.h"
#include "raw_websocket.h"
#include "room_player.h"
#include "server_harness.h"

namespace pondra::testing {
namespace {

using nlohmann::json;

// One connection of an attacking host: an anonymous hello from `source`, then requests and
// their answers in order.
class Host {
 public:
  Host(uint16_t port, const std::string& source) : ws_(port, 0, source) {
    ws_.Send({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", "x"}});
    Exchange({});
  }
  // Sends `requests` and a ping, and returns every report that came before the pong.
  std::vector<json> Exchange(const std::vector<json>& requests) {
    for (const json& request : requests) ws_.Send(request);
    ws_.Send({{"op", "ping"}, {"id", 9999}, {"t", 1}});
    std::vector<json> reports;
    while (auto report = ws_.NextReport()) {
      if ((*report)["op"] == "pong") return reports;
      if ((*report)["op"] != "stats") reports.push_back(std::move(*report));
    }
    ADD_FAILURE() << "no pong";
    return reports;
  }
  // How many of `reports` have this op and, where given, this text in their message.
  static std::size_t Count(const std::vector<json>& reports, const std::string& op, const std::string& text = "") {
    std::size_t n = 0;
    for (const json& r : reports) {
      n += r["op"] == op && (text.empty() || r.value("msg", "").find(text) != std::string::npos);
    }
    return n;
  }

 private:
  RawSocket ws_;
};

json Create(const std::string& name) {
  return {{"op", "create"}, {"name", name}, {"max", 0}, {"player_ttl", 60000}, {"empty_ttl", 60000}};
}
json CachedEvent(int code, std::size_t bytes) {
  return {{"op", "event"}, {"code", code}, {"cache", true}, {"data", {{"p", json::binary(std::vector<uint8_t>(bytes, 7))}}}};
}
std::vector<json> Times(int n, const json& request) { return std::vector<json>(static_cast<std::size_t>(n), request); }

// Events of about 2.5 KB: six fit in a room's cache or an address's part, the seventh does not.
TEST(RoomCapsTest, AFullEventCacheNeverStopsAMatchAndNoAddressTakesIt) {
  constexpr std::size_t kShare = 16 * 1024, kTotal = 96 * 1024;
  ServerHarness harness([&](server::ServerSettings& s) {
    s.rooms.max_cached_bytes_per_room = kShare;
    s.rooms.max_cached_bytes_per_address = kShare;
    s.rooms.max_cached_bytes_total = kTotal;
  });
  const uint16_t port = harness.server().Port();
  const json attack_event = CachedEvent(9, 2500);
  net::NetLoop loop;
  RoomPlayer v1(loop, "v1"), v2(loop, "v2");
  ASSERT_TRUE(v1.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(v2.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(v1.Create("match", net::RoomOptions{2, false, true, 60000, 60000}));
  ASSERT_TRUE(v2.Join("match"));

  // Sixteen connections from four hosts, each in a room of its own, cache all they can.
  std::vector<std::unique_ptr<Host>> hosts;
  for (int address = 2; address <= 5; ++address) {
    std::size_t uncached = 0;
    for (int c = 0; c < 4; ++c) {
      hosts.push_back(std::make_unique<Host>(port, "127.0.0." + std::to_string(address)));
      const std::string room = "a" + std::to_string(address) + "-" + std::to_string(c);
      ASSERT_EQ(Host::Count(hosts.back()->Exchange({Create(room)}), "joined"), 1u) << room;
      uncached += Host::Count(hosts.back()->Exchange(Times(8, attack_event)), "uncached");
    }
    EXPECT_EQ(uncached, 32u - 6u) << "host 127.0.0." << address << " kept more than its part";
  }
  EXPECT_LE(harness.server().Counts().cached_bytes, 4 * kShare);

  // The match goes on, and its members' events are kept for a return.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(v1.client().RaiseEvent(1, {{"move", i}}, true));
  ASSERT_TRUE(v2.WaitFor("event", 3));
  ASSERT_TRUE(v2.client().RaiseEvent(2, {{"own", 1}}, true));
  ASSERT_TRUE(v1.WaitFor("event", 1));
  EXPECT_EQ(v1.Count("error:event") + v2.Count("error:event"), 0u);

  // More hosts fill the server's caches to the last byte. A cached event that cannot be kept
  // still reaches the room, and its sender hears that it was not kept.
  std::size_t server_full = 0;
  for (int address = 6; address <= 8; ++address) {
    hosts.push_back(std::make_unique<Host>(port, "127.0.0." + std::to_string(address)));
    ASSERT_EQ(Host::Count(hosts.back()->Exchange({Create("a" + std::to_string(address))}), "joined"), 1u);
    server_full += Host::Count(hosts.back()->Exchange(Times(8, attack_event)), "uncached", "the server's event caches are full");
  }
  EXPECT_GT(server_full, 0u);
  const std::size_t kept_before = harness.server().Counts().cached_events;
  ASSERT_TRUE(v1.client().RaiseEvent(3, {{"big", net::Bytes(3000, 1)}}, true));
  ASSERT_TRUE(v2.WaitFor("event", 4));
  EXPECT_EQ(v2.Last("event").code, 3);
  EXPECT_EQ(harness.server().Counts().cached_events, kept_before);
  Host watcher(port, "127.0.0.2");
  ASSERT_EQ(Host::Count(watcher.Exchange({{{"op", "join"}, {"name", "a2-1"}}}), "joined"), 1u);
  const auto told = hosts[1]->Exchange({attack_event});
  EXPECT_EQ(Host::Count(told, "uncached", "this address's part"), 1u);
  EXPECT_EQ(Host::Count(watcher.Exchange({}), "event"), 1u) << "an event its address could not keep was not relayed";

  // The last three hosts leave their rooms. The server makes room (asked by the last event it
  // could not keep, or by the next): the room emptied first closes, and the match's events are
  // kept again.
  const std::size_t rooms = harness.server().Counts().rooms;
  for (std::size_t i = hosts.size() - 3; i < hosts.size(); ++i) {
    ASSERT_EQ(Host::Count(hosts[i]->Exchange({{{"op", "leave"}}}), "left"), 1u);
  }
  ASSERT_TRUE(v1.client().RaiseEvent(4, {{"big", net::Bytes(3000, 2)}}, true));
  ASSERT_TRUE(v2.WaitFor("event", 5));
  ASSERT_TRUE(loop.PollUntil([&] { return harness.server().Counts().rooms < rooms; }, 10s));
  EXPECT_EQ(harness.server().Counts().rooms, rooms - 1);
  EXPECT_EQ(Host::Count(watcher.Exchange({{{"op", "leave"}}, {{"op", "join"}, {"name", "a6"}}}), "error"), 1u)
      << "the room emptied first is not the one closed";
  const std::size_t kept_after = harness.server().Counts().cached_events;
  ASSERT_TRUE(v1.client().RaiseEvent(5, {{"big", net::Bytes(3000, 3)}}, true));
  ASSERT_TRUE(v2.WaitFor("event", 6));
  EXPECT_EQ(harness.server().Counts().cached_events, kept_after + 1);

  // A return replays the room's kept events, the returning member's own included.
  ASSERT_TRUE(v2.client().LeaveRoom(true));
  ASSERT_TRUE(v2.WaitFor("left"));
  v2.ClearReports();
  ASSERT_TRUE(v2.Rejoin("match"));
  ASSERT_TRUE(v2.client().Ping());  // answered after the whole replay
  ASSERT_TRUE(v2.WaitFor("pong"));
  std::vector<int> replayed;
  for (const Report& r : v2.All("event")) replayed.push_back(r.code);
  // The fourth is kept when the room was made before it came.
  if (replayed.size() == 6u) {
    EXPECT_EQ(replayed, (std::vector<int>{1, 1, 1, 2, 4, 5}));
  } else {
    EXPECT_EQ(replayed, (std::vector<int>{1, 1, 1, 2, 5}));
  }
  const std::string metrics = RawHttpExchange(port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 10s);
  EXPECT_NE(metrics.find("\npondra_rooms_closed_for_space_total 1\n"), std::string::npos) << metrics;
  EXPECT_EQ(metrics.find("\npondra_events_not_cached_total 0\n"), std::string::npos) << metrics;
}

// Values of about 15 KB: eight fit in a room's tables, sixteen in an address's part.
TEST(RoomCapsTest, PropertyTablesHaveByteBoundsAndAJoinerAlwaysGetsTheRoom) {
  constexpr std::size_t kRoom = 128 * 1024;
  ServerHarness harness([&](server::ServerSettings& s) {
    s.connections.max_queued_bytes = 512 * 1024;
    s.rooms.max_cached_bytes_per_room = 64 * 1024;
    s.rooms.max_property_bytes_per_room = kRoom;
    s.rooms.max_property_bytes_per_address = 256 * 1024;
    s.rooms.max_property_bytes_total = 384 * 1024;
  });
  const uint16_t port = harness.server().Port();
  const auto value = json::binary(std::vector<uint8_t>(15000, 5));
  const auto room_props = [&](int n, int actor = 0) {
    std::vector<json> requests;
    for (int i = 0; i < n; ++i) {
      requests.push_back({{"op", "props"}, {"actor", actor}, {"props", {{"k" + std::to_string(i), value}}}});
    }
    return requests;
  };
  net::NetLoop loop;
  RoomPlayer v(loop, "v");
  ASSERT_TRUE(v.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(v.Create("match", net::RoomOptions{2, false, true, 60000, 60000}));
  ASSERT_TRUE(v.client().SetRoomProperties({{"Turn", 1}}));
  ASSERT_TRUE(v.WaitFor("room_props"));

  // One room's tables: the ninth big value is refused, in the room's table or a member's.
  std::vector<std::unique_ptr<Host>> hosts;
  const auto host = [&](int address, const std::string& room) -> Host& {
    hosts.push_back(std::make_unique<Host>(port, "127.0.0." + std::to_string(address)));
    EXPECT_EQ(Host::Count(hosts.back()->Exchange({Create(room)}), "joined"), 1u) << room;
    return *hosts.back();
  };
  Host& big = host(2, "big");
  const auto refused = big.Exchange(room_props(64));
  EXPECT_EQ(Host::Count(refused, "error", "the room's properties would pass 131072 bytes"), 56u);
  EXPECT_EQ(Host::Count(big.Exchange(room_props(1, 1)), "error", "the room's properties would pass"), 1u);
  RoomPlayer joiner(loop, "joiner");
  ASSERT_TRUE(joiner.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(joiner.Join("big")) << "a joiner of a room with big tables was not let in";
  EXPECT_EQ(joiner.client().CurrentRoom()->properties.size(), 8u);
  ASSERT_TRUE(joiner.client().Ping());
  ASSERT_TRUE(joiner.WaitFor("pong"));
  EXPECT_EQ(joiner.Count("disconnected"), 0u);

  // An address's part: eight more in a second room, one in a third.
  EXPECT_EQ(Host::Count(host(2, "big2").Exchange(room_props(8)), "error"), 0u);
  EXPECT_EQ(Host::Count(host(2, "big3").Exchange(room_props(2)), "error", "this address's part of the property tables is full"),
            1u);
  // The server's: another host's rooms take the rest.
  EXPECT_EQ(Host::Count(host(3, "c1").Exchange(room_props(8)), "error"), 0u);
  EXPECT_EQ(Host::Count(host(3, "c2").Exchange(room_props(2)), "error", "the server's property tables are full"), 1u);
  EXPECT_LE(harness.server().Counts().property_bytes, 384u * 1024u);

  // A match that rewrites its keys goes on; a new key waits until rooms nobody is in make room.
  ASSERT_TRUE(v.client().SetRoomProperties({{"Turn", 2}}));
  ASSERT_TRUE(v.WaitFor("room_props", 2));
  EXPECT_EQ(v.Count("error:props"), 0u);
  const std::size_t rooms = harness.server().Counts().rooms;
  for (std::size_t i = 1; i < hosts.size(); ++i) {
    ASSERT_EQ(Host::Count(hosts[i]->Exchange({{{"op", "leave"}}}), "left"), 1u);
  }
  // The last refusal asked for room, so the room emptied first may be gone already; if not,
  // this refusal asks again.
  const net::Table board = {{"Board", net::Bytes(3000, 4)}};
  ASSERT_TRUE(v.client().SetRoomProperties(board));
  ASSERT_TRUE(loop.PollUntil([&] { return v.Count("room_props") == 3 || v.Count("error:props") == 1; }, 5s));
  if (v.Count("error:props") == 1) {
    EXPECT_EQ(v.Last("error:props").text, "the server's property tables are full");
    ASSERT_TRUE(loop.PollUntil([&] { return harness.server().Counts().rooms < rooms; }, 10s));
    ASSERT_TRUE(v.client().SetRoomProperties(board));
    ASSERT_TRUE(v.WaitFor("room_props", 3));
  }
  EXPECT_EQ(harness.server().Counts().rooms, rooms - 1);
  EXPECT_EQ(v.client().CurrentRoom()->properties, (net::Table{{"Turn", 2}, {"Board", net::Bytes(3000, 4)}}));
  EXPECT_EQ(joiner.Count("disconnected"), 0u);
}

// A reader may have only 256 KiB queued: the server cuts a room's tables and cache to fit, so a
// joiner of a room filled to both limits still gets the room and its cache.
TEST(RoomCapsTest, AJoinerGetsAFullRoomWhateverTheReadersQueueHolds) {
  ServerHarness harness([](server::ServerSettings& s) { s.connections.max_queued_bytes = 256 * 1024; });
  Host filler(harness.server().Port(), "127.0.0.2");
  ASSERT_EQ(Host::Count(filler.Exchange({Create("full")}), "joined"), 1u);
  EXPECT_GT(Host::Count(filler.Exchange(Times(30, CachedEvent(1, 10000))), "uncached", "event cache of the room is full"), 0u);
  const auto value = json::binary(std::vector<uint8_t>(15000, 5));
  std::vector<json> props;
  for (int i = 0; i < 4; ++i) props.push_back({{"op", "props"}, {"actor", 0}, {"props", {{"k" + std::to_string(i), value}}}});
  EXPECT_GT(Host::Count(filler.Exchange(props), "error", "the room's properties would pass"), 0u);
  const std::size_t cached = harness.server().Counts().cached_events;
  EXPECT_GT(cached, 10u);

  net::NetLoop loop;
  RoomPlayer joiner(loop, "joiner");
  ASSERT_TRUE(joiner.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(joiner.Join("full"));
  ASSERT_TRUE(joiner.WaitFor("event", cached));
  ASSERT_TRUE(joiner.client().Ping());
  ASSERT_TRUE(joiner.WaitFor("pong"));
  EXPECT_EQ(joiner.Count("disconnected"), 0u) << joiner.Last("disconnected").text;
  EXPECT_FALSE(joiner.client().CurrentRoom()->properties.empty());
}

}  // namespace
}  // namespace pondra::testing
