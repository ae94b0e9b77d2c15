// Abuse limits and malformed input, over real sockets: every refusal is an error report or a
// close, and never changes a room.
#include <gtest/gtest.h>

#include "raw_peer.h"
#include "room_player.h"
#include "server_harness.h"

namespace pondra::testing {
namespace {

using nlohmann::json;
using Tweak = std::function<void(server::ServerSettings&)>;

// Each test starts its own ServerHarness, often with one limit tightened through a lambda, and
// drives every client of that test from one NetLoop. RawPeer sends hand-built frames and reads raw
// replies, while RoomPlayer goes through RoomClient and logs the callbacks. Sending only hands a
// message over, so a refusal shows up later as a report that must be waited for. The waits count
// reports since the client was made, so a later wait for the same kind has to ask for a higher
// number.
std::vector<uint8_t> Cbor(const json& j) { return json::to_cbor(j); }

TEST(RoomLimitsTest, MalformedFramesAreAnsweredWithAnErrorAndChangeNoRoom) {
  ServerHarness harness;
  net::NetLoop loop;
  RoomPlayer owner(loop, "owner");
  ASSERT_TRUE(owner.Connect(harness.RoomsUrl()));
  // The options are, in order: room size, visible to random joins, open, milliseconds an inactive
  // member keeps its seat, and milliseconds an empty room lives.
  ASSERT_TRUE(owner.Create("r", net::RoomOptions{4, false, true, 60000, 60000}));
  RawPeer peer(loop, harness.RoomsUrl());
  ASSERT_TRUE(peer.Hello("peer"));
  peer.Send({{"op", "join"}, {"name", "r"}});
  ASSERT_NE(peer.WaitFor("joined"), nullptr);
  // The owner is actor 1 and the peer joins after it, so the frame below that sets properties for
  // actor 1 is aimed at someone else's.
  ASSERT_TRUE(owner.WaitFor("entered"));

  // In CBOR 0x81 opens an array of one element, so 2000 of them nest 2000 deep around the final
  // integer 1. The frame is well formed; it is the depth that is unusual.
  std::vector<uint8_t> deep(2000, 0x81);  // [[[[...1...]]]]
  deep.push_back(0x01);
  // The list goes from bytes that do not parse, through valid CBOR of the wrong shape, to proper
  // messages with a field that is not allowed. 0xA2, for instance, promises two pairs but only one
  // key follows. The text of each entry names the failing case in the assertions.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> frames = {
      {"not CBOR", {0xFF, 0x00}},
      {"truncated map", {0xA2, 0x61, 'a'}},
      {"trailing bytes", {0xA0, 0x00}},
      {"a tag", {0xC1, 0x01}},
      {"deep nesting", deep},
      {"an array", Cbor(json::array({1, 2}))},
      {"no op", Cbor({{"x", 1}})},
      {"unknown op", Cbor({{"op", "explode"}})},
      {"event code too large", Cbor({{"op", "event"}, {"code", 300}, {"data", json::object()}})},
      {"nested table", Cbor({{"op", "event"}, {"code", 1}, {"data", {{"a", {{"b", 1}}}}}})},
      {"integer beyond 32 bits", Cbor({{"op", "event"}, {"code", 1}, {"data", {{"a", int64_t{1} << 40}}}})},
      {"array value", Cbor({{"op", "props"}, {"actor", 0}, {"props", {{"Turn", json::array({1})}}}})},
      {"props not a table", Cbor({{"op", "props"}, {"actor", 0}, {"props", 5}})},
      {"another player's properties", Cbor({{"op", "props"}, {"actor", 1}, {"props", {{"Info", "x"}}}})},
      {"room name not text", Cbor({{"op", "join"}, {"name", 12}})},
  };
  // One frame is sent and answered before the next, so an error can be tied to its cause. Errors
  // add up in the peer's log: frame 0 waits for the first, frame 14 for the fifteenth.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    peer.SendBytes(frames[i].second);
    const json* error = peer.WaitFor("error", i + 1);
    ASSERT_NE(error, nullptr) << frames[i].first;
    EXPECT_EQ((*error)["code"], -2) << frames[i].first;
  }
  // The content would be a ping, but it travels as a text frame where the protocol uses binary
  // ones.
  peer.SendText("{\"op\":\"ping\"}");
  ASSERT_NE(peer.WaitFor("error", frames.size() + 1), nullptr);

  // Still connected, still in the room, and the room is as it was.
  peer.Send({{"op", "event"}, {"code", 4}, {"data", {{"ok", 1}}}});
  // This event follows the bad frames on the same connection. Once the owner has it, anything an
  // earlier frame had caused in the room would have been logged already, which makes the counts
  // below final.
  ASSERT_TRUE(owner.WaitFor("event"));
  EXPECT_EQ(owner.Count("event"), 1u);
  EXPECT_EQ(owner.Count("room_props"), 0u);
  EXPECT_EQ(owner.Count("player_props"), 0u);
  EXPECT_TRUE(owner.client().CurrentRoom()->properties.empty());
  EXPECT_TRUE(owner.client().Member(1)->properties.empty());
  EXPECT_TRUE(peer.open());
}

TEST(RoomLimitsTest, OversizedFrameClosesTheConnectionAndTheMemberTurnsInactive) {
  ServerHarness harness([](server::ServerSettings& s) { s.rooms.max_frame_bytes = 1024; });
  net::NetLoop loop;
  RoomPlayer owner(loop, "owner");
  ASSERT_TRUE(owner.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(owner.Create("r", net::RoomOptions{4, false, true, 60000, 60000}));
  RoomPlayer big(loop, "big");
  ASSERT_TRUE(big.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(big.Join("r"));
  // The 2000-byte payload alone exceeds the 1024-byte limit. The call still returns true, because
  // the limit is applied by the server. The event asks to be cached so that the last check would
  // notice if it had been stored.
  ASSERT_TRUE(big.client().RaiseEvent(1, {{"move", net::Bytes(2000, 7)}}, true));
  // The server closes with 1009; whether the close frame or a reset arrives first depends on
  // how much of the oversized frame was still unread when the socket closed.
  ASSERT_TRUE(big.WaitFor("disconnected"));
  // The seat is kept for 60 s, so the owner hears of an inactive member and not of one that left.
  ASSERT_TRUE(owner.WaitFor("activity"));
  EXPECT_EQ(owner.Count("event"), 0u);
  EXPECT_EQ(harness.server().Counts().cached_events, 0u);
}

TEST(RoomLimitsTest, FloodingConnectionIsClosedWhileANormalOneIsNot) {
  // At 50 messages a second, the 20 pings of one client stay below the limit even if they all land
  // in the same second, while 200 in a burst go well over it.
  ServerHarness harness([](server::ServerSettings& s) { s.connections.messages_per_second = 50; });
  net::NetLoop loop;
  RoomPlayer calm(loop, "calm");
  ASSERT_TRUE(calm.Connect(harness.RoomsUrl()));
  RoomPlayer flood(loop, "flood");
  ASSERT_TRUE(flood.Connect(harness.RoomsUrl()));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(calm.client().Ping());
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(flood.client().Ping());
  ASSERT_TRUE(flood.WaitFor("disconnected"));
  // 1008 is the WebSocket close code for a policy violation; the reason text carries the number.
  EXPECT_NE(flood.Last("disconnected").text.find("1008"), std::string::npos) << flood.Last("disconnected").text;
  // All 20 pongs must arrive: the limit is kept per connection, so the other client's flood costs
  // this one nothing.
  ASSERT_TRUE(calm.WaitFor("pong", 20));
  EXPECT_TRUE(calm.client().IsConnected());
}

TEST(RoomLimitsTest, EventCacheAndPropertyTablesAreCapped) {
  ServerHarness harness([](server::ServerSettings& s) {
    s.rooms.max_cached_events_per_room = 3;
    s.rooms.max_properties_per_table = 4;
  });
  net::NetLoop loop;
  RoomPlayer a(loop, "a");
  ASSERT_TRUE(a.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(a.Create("r", net::RoomOptions{2, false, true, 60000, 60000}));
  RoomPlayer b(loop, "b");
  ASSERT_TRUE(b.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(b.Join("r"));
  // A full cache keeps no more, but every event still reaches the room (and the client library
  // takes the report that the fourth was not kept in its stride).
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(a.client().RaiseEvent(1, {{"turn", i}}, true));
  ASSERT_TRUE(a.client().RaiseEvent(2, {}, false));
  ASSERT_TRUE(b.WaitFor("event", 5));
  EXPECT_EQ(b.All("event")[3].table, (net::Table{{"turn", 3}}));  // the fourth, which the cache did not keep
  EXPECT_EQ(b.Last("event").code, 2);
  EXPECT_EQ(a.Count("error:event"), 0u);
  EXPECT_EQ(harness.server().Counts().cached_events, 3u);

  ASSERT_TRUE(a.client().SetRoomProperties({{"a", 1}, {"b", 2}, {"c", 3}}));
  ASSERT_TRUE(a.client().SetRoomProperties({{"d", 4}, {"e", 5}}));
  ASSERT_TRUE(a.WaitFor("error:props"));
  EXPECT_EQ(a.Last("error:props").code, net::room_error::kLimitReached);
  ASSERT_TRUE(a.client().SetRoomProperties({{"a", nullptr}, {"d", 4}}));  // replacing within the cap is fine
  ASSERT_TRUE(b.WaitFor("room_props", 2));
  EXPECT_EQ(b.client().CurrentRoom()->properties, (net::Table{{"b", 2}, {"c", 3}, {"d", 4}}));
}

// Rooms that outlive their members keep their event caches: how long they may, how many one
// connection or address may keep, and how many bytes their caches hold are all bounded. An
// event a cache cannot keep is still relayed; its sender hears that it was not kept.
TEST(RoomLimitsTest, WhatRoomsOutlivingTheirMembersMayHoldIsBounded) {
  ServerHarness harness([](server::ServerSettings& s) {
    s.connections.messages_per_second = 0;
    s.rooms.max_player_ttl_ms = 60000;
    s.rooms.max_empty_room_ttl_ms = 60000;
    s.rooms.max_rooms_per_connection = 2;
    s.rooms.max_rooms_per_address = 3;
    s.rooms.max_cached_bytes_per_room = 20 * 1024;
    s.rooms.max_cached_bytes_total = 30 * 1024;
  });
  net::NetLoop loop;
  RawPeer a(loop, harness.RoomsUrl());
  ASSERT_TRUE(a.Hello("a"));
  std::size_t errors = 0, not_kept = 0;
  // The next report of `op` (an error, or that an event was not kept), which must be a limit's
  // with this text in its message.
  const auto expect_limit = [&](RawPeer& peer, const std::string& text, const std::string& op = "error") {
    const json* error = peer.WaitFor(op, op == "error" ? ++errors : ++not_kept);
    ASSERT_NE(error, nullptr) << text;
    EXPECT_EQ((*error)["code"], 32743) << text;
    EXPECT_NE((*error)["msg"].get<std::string>().find(text), std::string::npos) << (*error)["msg"];
  };
  const auto create = [](const std::string& name, int player_ttl, int empty_ttl) {
    // Private rooms: those open to random joins keep a departed member's seat for a short time only.
    return json{{"op", "create"},           {"name", name},          {"max", 4}, {"visible", false},
                {"player_ttl", player_ttl}, {"empty_ttl", empty_ttl}};
  };
  const json event = {
      {"op", "event"}, {"code", 1}, {"cache", true}, {"data", {{"p", json::binary(std::vector<uint8_t>(4000, 7))}}}};
  a.Send(create("long", 60001, 0));
  expect_limit(a, "player_ttl above the server's limit of 60000 ms");
  a.Send(create("long", -1, 60001));
  expect_limit(a, "empty_ttl above the server's limit of 60000 ms");
  // One room's cache: five events of about 4 KiB fit in 20 KiB, the sixth does not.
  a.Send(create("r1", -1, 60000));
  ASSERT_TRUE(a.WaitFor("joined", 1));
  for (int i = 0; i < 6; ++i) a.Send(event);
  expect_limit(a, "event cache of the room is full", "uncached");
  a.Send({{"op", "leave"}});
  ASSERT_TRUE(a.WaitFor("left", 1));
  // All caches together: two more fit in 30 KiB, the third does not, and the room nobody is in
  // closes to make room.
  a.Send(create("r2", -1, 60000));
  ASSERT_TRUE(a.WaitFor("joined", 2));
  for (int i = 0; i < 3; ++i) a.Send(event);
  expect_limit(a, "the server's event caches are full", "uncached");
  ASSERT_TRUE(loop.PollUntil([&] { return harness.server().Counts().rooms == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(harness.server().Counts().cached_events, 2u);
  a.Send({{"op", "leave"}});
  ASSERT_TRUE(a.WaitFor("left", 2));
  // Rooms kept alive: two per connection, three per address.
  a.Send(create("r3", -1, 60000));
  ASSERT_TRUE(a.WaitFor("joined", 3));
  a.Send({{"op", "leave"}});
  ASSERT_TRUE(a.WaitFor("left", 3));
  a.Send(create("r4", -1, 60000));
  expect_limit(a, "this connection keeps 2 rooms already");
  RawPeer b(loop, harness.RoomsUrl());
  ASSERT_TRUE(b.Hello("b"));
  b.Send(create("r4", -1, 60000));
  ASSERT_TRUE(b.WaitFor("joined", 1));
  b.Send({{"op", "leave"}});
  ASSERT_TRUE(b.WaitFor("left", 1));
  b.Send(create("r5", -1, 60000));
  errors = 0;
  expect_limit(b, "this address keeps 3 rooms already");
  const auto counts = harness.server().Counts();
  EXPECT_EQ(counts.rooms, 3u);
  EXPECT_EQ(counts.cached_events, 2u);
}

TEST(RoomLimitsTest, ConnectionsPerAddressAreCapped) {
  ServerHarness harness([](server::ServerSettings& s) { s.connections.max_connections_per_address = 2; });
  net::NetLoop loop;
  // Anonymous players: claiming a guest token would take an HTTP connection of the two.
  RoomPlayer first(loop, ""), second(loop, ""), third(loop, "");
  ASSERT_TRUE(first.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(second.Connect(harness.RoomsUrl()));
  // RoomPlayer::Connect would wait for a "connected" report until it timed out, so the client is
  // called directly and the failure awaited instead.
  third.client().Connect(harness.RoomsUrl(), "0.5", "");
  ASSERT_TRUE(third.WaitFor("connect_failed"));
  // A slot frees when a connection ends.
  first.client().Disconnect();
  ASSERT_TRUE(first.WaitFor("disconnected"));
  // The client's own report can come before the server has noticed the closed socket. Connecting
  // the fourth player before the count drops could still meet a full address.
  ASSERT_TRUE(loop.PollUntil([&] { return harness.server().Counts().clients == 1; }, 5s));
  RoomPlayer fourth(loop, "");
  EXPECT_TRUE(fourth.Connect(harness.RoomsUrl()));
}

TEST(RoomLimitsTest, ConnectionThatNeverSaysHelloIsDropped) {
  ServerHarness harness([](server::ServerSettings& s) { s.connections.hello_timeout_ms = 100; });
  net::NetLoop loop;
  RawPeer silent(loop, harness.RoomsUrl());
  // The socket is open before any hello is sent, so the close that follows comes from the timeout
  // and not from a failed connection.
  ASSERT_TRUE(silent.open());
  ASSERT_TRUE(silent.WaitClosed());
  EXPECT_NE(silent.close_reason().find("1008"), std::string::npos) << silent.close_reason();
  RawPeer polite(loop, harness.RoomsUrl());
  ASSERT_TRUE(polite.Hello("p"));
  polite.Send({{"op", "ping"}, {"t", 1}});
  ASSERT_NE(polite.WaitFor("pong"), nullptr);
  EXPECT_TRUE(polite.open());
}

TEST(RoomLimitsTest, UnsupportedProtocolVersionIsRefused) {
  ServerHarness harness;
  net::NetLoop loop;
  RawPeer peer(loop, harness.RoomsUrl());
  // The hello is written out by hand to carry a protocol number of the test's choosing.
  peer.Send({{"op", "hello"}, {"protocol", 99}, {"game", "0.5"}, {"user", "u"}});
  ASSERT_NE(peer.WaitFor("error"), nullptr);
  EXPECT_TRUE(peer.WaitClosed());
  // The refusal comes instead of the greeting, not after it.
  EXPECT_EQ(peer.Count("connected"), 0u);
}

}  // namespace
}  // namespace pondra::testing
