// The room service's semantics, each checked over real loopback sockets between the server
// and RoomClient.
#include <gtest/gtest.h>

#include <memory>

#include "room_player.h"
#include "server_harness.h"

namespace pondra::testing {
namespace {

using net::Bytes;
using net::RoomOptions;
using net::Table;
namespace room_error = net::room_error;

// The fixture gives each test a fresh server and one loop, and Player() adds connected clients
// that all share that loop. RoomPlayer's Create and Join wait for their outcome; calls made
// through client() only send, so the test then waits for a report. Clients have separate
// connections, so one may have its answer before another hears of the change, and a test must wait
// on the player whose view it checks. Destroying a player stands for a lost connection, while
// LeaveRoom(true) gives up activity but keeps the seat and LeaveRoom(false) gives up both.
RoomOptions Random(int max) { return RoomOptions{max, true, true, 1000, 0}; }
// Hidden from random joins but open to anyone with the name. Seats and the empty room last 60 s,
// long enough not to run out during a test, whereas Random() keeps a seat for 1 s and an empty
// room not at all.
RoomOptions Private(int max) { return RoomOptions{max, false, true, 60000, 60000}; }

// Players hold a reference to loop_, so they must be gone before the fixture is. As locals of the
// test body they are.
class RoomProtocolTest : public ::testing::Test {
 protected:
  // The default argument lets TEST_F construct the fixture without arguments; a derived fixture
  // passes a function to change the server's settings.
  explicit RoomProtocolTest(const std::function<void(server::ServerSettings&)>& tweak = {}) : harness_(tweak) {}

  // The player lives on the heap for two reasons: it registers its own address as the client's
  // listener and so must not move, and a test can drop the connection with reset(). A failed
  // connection is recorded as a test failure, but the player is returned all the same.
  std::unique_ptr<RoomPlayer> Player(const std::string& user, const std::string& game = "0.5") {
    auto player = std::make_unique<RoomPlayer>(loop_, user);
    EXPECT_TRUE(player->Connect(harness_.RoomsUrl(), game)) << user;
    return player;
  }
  // For conditions that are not a count of reports, such as the server's own figures. The loop
  // keeps running meanwhile, so the clients go on receiving.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return loop_.PollUntil(done, timeout);
  }

  // Declared before the loop, so the server starts first and is destroyed last.
  ServerHarness harness_;
  net::NetLoop loop_;
};

TEST_F(RoomProtocolTest, ConnectReportsMasterThenLobbyAndVersionsDoNotMeet) {
  auto a = Player("a", "0.5");
  ASSERT_TRUE(a->WaitFor("lobby"));
  ASSERT_GE(a->KindsInOrder().size(), 2u);
  EXPECT_EQ(a->KindsInOrder()[0], "connected");
  EXPECT_EQ(a->KindsInOrder()[1], "lobby");
  EXPECT_EQ(a->client().UserId(), "a");
  EXPECT_EQ(a->client().State(), net::ClientState::ConnectedToMaster);

  ASSERT_TRUE(
      a->Create("1234567"
                "2",
                Random(2)));
  auto other_version = Player("b", "0.6");
  EXPECT_FALSE(other_version->JoinRandom(2));
  EXPECT_EQ(other_version->LastErrorCode("join_random"), room_error::kNoRandomMatch);
  EXPECT_FALSE(other_version->Join("12345672"));
  EXPECT_EQ(other_version->LastErrorCode("join"), room_error::kRoomNotFound);
  // The player count is per game version: two of "0.5", one of "0.6".
  auto c = Player("c", "0.5");
  ASSERT_TRUE(c->client().RequestStats());
  ASSERT_TRUE(c->WaitFor("stats"));
  EXPECT_EQ(c->client().TotalPlayers(), 2);
  EXPECT_TRUE(c->JoinRandom(2));
}

TEST_F(RoomProtocolTest, RandomJoinTakesOnlyOpenVisibleNonFullRoomsOfThatSizeOldestFirst) {
  struct Case {
    const char* owner;
    const char* name;
    RoomOptions options;
  };
  // The first three each miss one condition for a random join of size 2: the size, being visible,
  // being open. They are also older than the two that qualify, so a search that ignored a
  // condition would pick one of them.
  const std::vector<Case> rooms = {
      {"o1", "four", Random(4)},
      {"o2", "hidden", RoomOptions{2, false, true, 1000, 0}},
      {"o3", "closed", RoomOptions{2, true, false, 1000, 0}},
      {"o4", "older", Random(2)},
      {"o5", "newer", Random(2)},
  };
  // The owners must stay connected. Two of the rooms come from Random(), and all five have an
  // empty time-to-live of 0, so a room would vanish with its owner.
  std::vector<std::unique_ptr<RoomPlayer>> owners;
  for (const auto& room : rooms) {
    owners.push_back(Player(room.owner));
    ASSERT_TRUE(owners.back()->Create(room.name, room.options)) << room.name;
  }
  auto first = Player("x1");
  ASSERT_TRUE(first->JoinRandom(2));
  EXPECT_EQ(first->client().CurrentRoom()->name, "older");
  auto second = Player("x2");
  ASSERT_TRUE(second->JoinRandom(2));
  EXPECT_EQ(second->client().CurrentRoom()->name, "newer");  // "older" is full now
  auto third = Player("x3");
  // "four" still has three free seats, yet it is no match: the size asked for must equal the
  // room's, not merely fit in it.
  EXPECT_FALSE(third->JoinRandom(2));
  EXPECT_EQ(third->LastErrorCode("join_random"), room_error::kNoRandomMatch);
  EXPECT_EQ(third->client().State(), net::ClientState::ConnectedToMaster);
  // A failed search leaves the client connected and free to try again with another size.
  ASSERT_TRUE(third->JoinRandom(4));
  EXPECT_EQ(third->client().CurrentRoom()->name, "four");
}

TEST_F(RoomProtocolTest, CreateNamesUnnamedRoomsAndRefusesTakenNames) {
  auto a = Player("a");
  ASSERT_TRUE(a->Create("", Random(2)));
  // The client learns the name the server chose from the room it has joined.
  const std::string generated = a->client().CurrentRoom()->name;
  EXPECT_FALSE(generated.empty());
  auto b = Player("b");
  ASSERT_TRUE(b->Create("", Random(2)));
  EXPECT_NE(b->client().CurrentRoom()->name, generated);

  auto c = Player("c");
  ASSERT_TRUE(c->Create("98765432", Private(2)));
  auto d = Player("d");
  EXPECT_FALSE(d->Create("98765432", Private(2)));
  EXPECT_EQ(d->LastErrorCode("create"), room_error::kNameTaken);
  // Generated names and chosen ones share one set, so a generated name is taken like any other.
  EXPECT_FALSE(d->Create(generated, Private(2)));
  EXPECT_EQ(d->LastErrorCode("create"), room_error::kNameTaken);
}

TEST_F(RoomProtocolTest, JoinByNameFailsWithTheRightCode) {
  auto owner = Player("owner");
  // With room for one, the owner fills it by creating it.
  ASSERT_TRUE(owner->Create("full", Private(1)));
  auto owner2 = Player("owner2");
  ASSERT_TRUE(owner2->Create("shut", RoomOptions{4, false, false, 60000, 60000}));
  const struct {
    const char* room;
    int code;
  } cases[] = {{"missing", room_error::kRoomNotFound}, {"full", room_error::kRoomFull}, {"shut", room_error::kRoomClosed}};
  auto joiner = Player("joiner");
  for (const auto& c : cases) {
    EXPECT_FALSE(joiner->Join(c.room)) << c.room;
    EXPECT_EQ(joiner->LastErrorCode("join"), c.code) << c.room;
  }
  // Rejoining looks for a seat of this user before anything else matters: the room is full too,
  // but the answer is that there is no seat. RoomClient reports it through the same callback as a
  // failed join.
  EXPECT_FALSE(joiner->Rejoin("full"));
  EXPECT_EQ(joiner->LastErrorCode("join"), room_error::kNoSeatToRejoin);
  EXPECT_FALSE(joiner->client().InRoom());
}

TEST_F(RoomProtocolTest, ActorNumbersFollowJoinOrderAndAreNeverReused) {
  auto a = Player("a");
  ASSERT_TRUE(a->Create("r", Private(4)));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  auto c = Player("c");
  ASSERT_TRUE(c->Join("r"));
  EXPECT_EQ(a->client().LocalActor(), 1);
  EXPECT_EQ(b->client().LocalActor(), 2);
  EXPECT_EQ(c->client().LocalActor(), 3);
  ASSERT_TRUE(a->WaitFor("entered", 2));
  EXPECT_EQ(a->All("entered")[0].actor, 2);
  EXPECT_EQ(a->All("entered")[1].actor, 3);

  // The argument false removes the member for good; true would leave an inactive member with its
  // seat.
  ASSERT_TRUE(b->client().LeaveRoom(false));  // for good
  ASSERT_TRUE(b->WaitFor("left"));
  ASSERT_TRUE(a->WaitFor("member_left"));
  EXPECT_EQ(a->Last("member_left").actor, 2);
  auto d = Player("d");
  ASSERT_TRUE(d->Join("r"));
  // Only actors 1 and 3 are present and 2 is free, but the next number is 4.
  EXPECT_EQ(d->client().LocalActor(), 4);
  // b comes back as a new member: its old number stays retired.
  ASSERT_TRUE(b->Join("r"));
  EXPECT_EQ(b->client().LocalActor(), 5);
  // b's own answer can come before d hears of it: wait for d's report of b.
  ASSERT_TRUE(d->WaitFor("entered"));
  EXPECT_EQ(d->Last("entered").actor, 5);
  std::vector<int> actors;
  for (const auto& [actor, member] : d->client().CurrentRoom()->members) actors.push_back(actor);
  // Number 2 is gone although its user is back, now as 5.
  EXPECT_EQ(actors, (std::vector<int>{1, 3, 4, 5}));
}

TEST_F(RoomProtocolTest, RejoinRestoresActorAndPropertiesAndOneUserIsNeverActiveTwice) {
  auto a = Player("a");
  // Two seats, both taken once b is in, which makes the later rejoin a test of a full room.
  ASSERT_TRUE(a->Create("r", Private(2)));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  ASSERT_TRUE(b->client().SetLocalPlayerProperties({{"PlayerNumber", 3}, {"Info", std::string("dev-b")}}));
  ASSERT_TRUE(a->WaitFor("player_props"));

  auto twin = Player("b");  // the same user on a second connection
  // The token and user id are the same as b's, and b is still active, so the second connection is
  // turned away.
  EXPECT_FALSE(twin->Join("r"));
  EXPECT_EQ(twin->LastErrorCode("join"), room_error::kUserAlreadyActive);

  b.reset();  // connection lost: b turns inactive and keeps its seat
  ASSERT_TRUE(a->WaitFor("activity"));
  EXPECT_EQ(a->Last("activity").actor, 2);
  EXPECT_TRUE(a->Last("activity").inactive);
  // The inactive member still counts as a member and still occupies its place.
  ASSERT_EQ(a->client().CurrentRoom()->members.size(), 2u);
  EXPECT_TRUE(a->client().Member(2)->inactive);

  ASSERT_TRUE(twin->Rejoin("r"));  // full room, but the seat is b's
  EXPECT_EQ(twin->client().LocalActor(), 2);
  // This client never set these properties. They were set over the lost connection, so they can
  // only have come from the server with the rejoin.
  const auto& props = twin->client().Member(2)->properties;
  ASSERT_NE(net::Find<int32_t>(props, "PlayerNumber"), nullptr);
  EXPECT_EQ(*net::Find<int32_t>(props, "PlayerNumber"), 3);
  EXPECT_EQ(*net::Find<std::string>(props, "Info"), "dev-b");
  // The first activity report was for going inactive, so the return is the second.
  ASSERT_TRUE(a->WaitFor("activity", 2));
  EXPECT_FALSE(a->Last("activity").inactive);
}

TEST_F(RoomProtocolTest, MasterIsLowestActiveActorAndMovesWhenItLeavesOrDrops) {
  auto a = Player("a");
  ASSERT_TRUE(a->Create("r", Private(4)));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  auto c = Player("c");
  ASSERT_TRUE(c->Join("r"));
  EXPECT_TRUE(a->client().IsMasterClient());
  EXPECT_EQ(c->client().CurrentRoom()->master_actor, 1);

  // Actor 1 keeps its seat but is no longer active, so the role passes to the lowest active
  // number, 2.
  ASSERT_TRUE(a->client().LeaveRoom(true));  // inactive
  ASSERT_TRUE(a->WaitFor("left"));
  ASSERT_TRUE(b->WaitFor("master"));
  EXPECT_EQ(b->Last("master").actor, 2);
  EXPECT_TRUE(b->client().IsMasterClient());
  ASSERT_TRUE(c->WaitFor("master"));
  EXPECT_FALSE(c->client().IsMasterClient());

  // A plain join is enough to get the kept seat back. The lower number does not reclaim the role:
  // a new master is chosen when the current one goes, not when someone arrives.
  ASSERT_TRUE(a->Join("r"));  // back with actor 1; the master stays where it is
  EXPECT_EQ(a->client().LocalActor(), 1);
  EXPECT_EQ(a->client().CurrentRoom()->master_actor, 2);

  b.reset();  // the master's connection drops
  // c has already logged the change from 1 to 2, so this one is its second; a was out of the room
  // then and waits for its first. Actors 1 and 3 are left active, and 1 takes over.
  ASSERT_TRUE(c->WaitFor("master", 2));
  EXPECT_EQ(c->Last("master").actor, 1);
  ASSERT_TRUE(a->WaitFor("master"));
  EXPECT_TRUE(a->client().IsMasterClient());
}

TEST_F(RoomProtocolTest, InactiveMemberIsRemovedWhenItsTimeToLiveEnds) {
  auto a = Player("a");
  // An inactive seat lasts 150 ms here, while a stays active and keeps the room itself alive.
  ASSERT_TRUE(a->Create("r", RoomOptions{2, false, true, 150, 60000}));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  // Taken before the request is sent, so the measured time covers at least the whole life of the
  // seat.
  const auto left_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(b->client().LeaveRoom(true));
  ASSERT_TRUE(a->WaitFor("activity"));
  EXPECT_EQ(a->client().CurrentRoom()->members.size(), 2u);
  ASSERT_TRUE(a->WaitFor("member_left"));
  EXPECT_GE(std::chrono::steady_clock::now() - left_at, 140ms);  // the server counts whole milliseconds
  EXPECT_EQ(a->Last("member_left").actor, 2);
  EXPECT_EQ(a->client().CurrentRoom()->members.size(), 1u);
  // The room still exists, so the error is about the missing seat and not about a missing room.
  EXPECT_FALSE(b->Rejoin("r"));
  EXPECT_EQ(b->LastErrorCode("join"), room_error::kNoSeatToRejoin);
}

TEST_F(RoomProtocolTest, EmptyRoomLivesForItsTimeToLiveThenGoesWithEverythingInIt) {
  auto a = Player("a");
  // With a player time-to-live of -1 a's seat does not run out first, so what ends the room is the
  // 200 ms it may stay empty.
  ASSERT_TRUE(a->Create("r", RoomOptions{4, false, true, -1, 200}));
  ASSERT_TRUE(a->client().SetRoomProperties({{"Turn", 7}}));
  ASSERT_TRUE(a->WaitFor("room_props"));
  ASSERT_TRUE(a->client().RaiseEvent(1, {{"turn", 7}}, true));
  ASSERT_TRUE(a->client().LeaveRoom(true));
  ASSERT_TRUE(a->WaitFor("left"));

  // Within the time-to-live the room, its properties, its cache and a's seat are all there.
  auto b = Player("b");
  // This has to happen within the 200 ms; joining makes the room active again.
  ASSERT_TRUE(b->Join("r"));
  EXPECT_EQ(*net::Find<int32_t>(b->client().CurrentRoom()->properties, "Turn"), 7);
  ASSERT_TRUE(b->WaitFor("event"));
  ASSERT_NE(b->client().Member(1), nullptr);
  EXPECT_TRUE(b->client().Member(1)->inactive);
  // a is still a member, but an inactive one, and does not keep the room alive. The empty time
  // starts to run once b has gone.
  ASSERT_TRUE(b->client().LeaveRoom(false));
  ASSERT_TRUE(b->WaitFor("left"));

  ASSERT_TRUE(WaitUntil([&] { return harness_.server().Counts().rooms == 0; }));
  // a's seat went with the room, so even a rejoin is told that the room does not exist.
  EXPECT_FALSE(a->Rejoin("r"));
  EXPECT_EQ(a->LastErrorCode("join"), room_error::kRoomNotFound);
  ASSERT_TRUE(a->Create("r", Private(4)));  // the name is free, and the new room starts clean
  EXPECT_TRUE(a->client().CurrentRoom()->properties.empty());
  // Numbering belongs to the room and starts again at 1 with the new one.
  EXPECT_EQ(a->client().LocalActor(), 1);
}

TEST_F(RoomProtocolTest, RoomWithoutEmptyTimeToLiveGoesWithItsLastActiveMember) {
  auto a = Player("a");
  ASSERT_TRUE(a->Create("r", Random(2)));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  b.reset();  // inactive, seat kept for 1 s
  // The server must know b as inactive before a leaves; otherwise b would still count as active
  // and hold the room.
  ASSERT_TRUE(a->WaitFor("activity"));
  ASSERT_TRUE(a->client().LeaveRoom(true));
  ASSERT_TRUE(a->WaitFor("left"));
  // Checked without waiting: with an empty time-to-live of 0 the room is already gone when a is
  // told that it has left, whatever is left of b's second.
  EXPECT_EQ(harness_.server().Counts().rooms, 0u);
}

TEST_F(RoomProtocolTest, EventsArriveInOrderWithTheirTypesAndNeverEchoToTheSender) {
  auto a = Player("a");
  ASSERT_TRUE(a->Create("r", Private(2)));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  constexpr int kEvents = 300;
  for (int i = 0; i < kEvents; ++i) {
    // The codes cycle through 1, 2 and 3 (i = 4 gives 2), so both the code and "turn" show up an
    // event out of place. The table mixes an integer, bytes and a null to check that each type
    // survives the trip.
    ASSERT_TRUE(a->client().RaiseEvent(static_cast<uint8_t>(1 + i % 3),
                                       {{"turn", i}, {"move", Bytes{6, 0, 0, 0}}, {"none", nullptr}}, false));
  }
  ASSERT_TRUE(b->WaitFor("event", kEvents));
  const auto events = b->All("event");
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(*net::Find<int32_t>(events[i].table, "turn"), i);
    EXPECT_EQ(events[i].code, 1 + i % 3);
    EXPECT_EQ(events[i].actor, 1);
  }
  EXPECT_EQ(*net::Find<Bytes>(events[0].table, "move"), (Bytes{6, 0, 0, 0}));
  // In an event a null is an ordinary value and arrives as an entry; in a property table it
  // removes the key.
  EXPECT_TRUE(net::IsNull(events[0].table.at("none")));
  // A ping round trip orders after everything a sent before it.
  ASSERT_TRUE(a->client().Ping());
  ASSERT_TRUE(a->WaitFor("pong"));
  EXPECT_EQ(a->Count("event"), 0u);
}

TEST_F(RoomProtocolTest, CachedEventsReplayAfterPropertiesInArrivalOrderAndLeaveWithTheirSender) {
  auto a = Player("a");
  ASSERT_TRUE(a->Create("r", Private(4)));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  ASSERT_TRUE(a->client().RaiseEvent(1, {{"turn", 1}}, true));
  // The two senders use separate connections, so their events could reach the server in either
  // order. Waiting for each to be delivered before the next is raised fixes the order in the
  // cache.
  ASSERT_TRUE(b->WaitFor("event"));
  ASSERT_TRUE(b->client().RaiseEvent(2, {{"turn", 1}}, true));
  ASSERT_TRUE(a->WaitFor("event"));
  ASSERT_TRUE(a->client().RaiseEvent(9, {{"turn", 1}}, false));  // not cached
  ASSERT_TRUE(a->client().RaiseEvent(3, {{"turn", 1}}, true));
  // The properties are set after every event, so finding them ahead of the replay shows that the
  // join carries them and that they are not replayed in order of time.
  ASSERT_TRUE(a->client().SetRoomProperties({{"Turn", 1}}));
  ASSERT_TRUE(a->client().SetLocalPlayerProperties({{"PlayerNumber", 1}}));
  // a's messages are handled in order, so this report means that the server has dealt with the
  // events and the room properties as well.
  ASSERT_TRUE(a->WaitFor("player_props"));

  auto c = Player("c");
  ASSERT_TRUE(c->Join("r"));
  ASSERT_TRUE(c->WaitFor("event", 3));
  // Properties come with the join, before any replayed event.
  ASSERT_GE(c->KindsInOrder().size(), 3u);
  // Positions 0 and 1 are the connected and lobby reports, so the join comes next and every
  // replayed event after it.
  EXPECT_EQ(c->KindsInOrder()[2], "joined");
  EXPECT_EQ(*net::Find<int32_t>(c->client().CurrentRoom()->properties, "Turn"), 1);
  EXPECT_EQ(*net::Find<int32_t>(c->client().Member(1)->properties, "PlayerNumber"), 1);
  std::vector<std::pair<int, int>> replay;  // code, sender
  for (const auto& e : c->All("event")) replay.emplace_back(e.code, e.actor);
  // Code 9 was not cached and is missing; the rest keep the order in which they arrived, across
  // senders.
  EXPECT_EQ(replay, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 1}}));

  ASSERT_TRUE(b->client().LeaveRoom(false));  // removed for good: its event leaves the cache
  // d may join only once the server has removed b, or b's event could still be replayed to it.
  ASSERT_TRUE(a->WaitFor("member_left"));
  auto d = Player("d");
  ASSERT_TRUE(d->Join("r"));
  ASSERT_TRUE(d->WaitFor("event", 2));
  ASSERT_TRUE(d->client().Ping());
  ASSERT_TRUE(d->WaitFor("pong"));  // anything else replayed would have come before this
  replay.clear();
  for (const auto& e : d->All("event")) replay.emplace_back(e.code, e.actor);
  EXPECT_EQ(replay, (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}}));
}

TEST_F(RoomProtocolTest, PropertiesMergeAndEveryMemberSeesOnlyTheChangedKeys) {
  auto a = Player("a");
  ASSERT_TRUE(a->Create("r", Private(2)));
  auto b = Player("b");
  ASSERT_TRUE(b->Join("r"));
  ASSERT_TRUE(a->client().SetRoomProperties({{"Turn", 1}, {"TStart", 5000}}));
  ASSERT_TRUE(a->client().SetRoomProperties({{"Turn", 2}}));
  // The member who made the change is told just like the other. The report holds only the key of
  // the second call, while the room's table still has "TStart" from the first.
  for (RoomPlayer* p : {a.get(), b.get()}) {
    ASSERT_TRUE(p->WaitFor("room_props", 2));
    EXPECT_EQ(p->Last("room_props").table, (Table{{"Turn", 2}}));
    EXPECT_EQ(p->client().CurrentRoom()->properties, (Table{{"Turn", 2}, {"TStart", 5000}}));
  }
  ASSERT_TRUE(b->client().SetRoomProperties({{"TStart", nullptr}}));  // null removes
  // The count goes on from the two changes above, so the removal is the third report.
  ASSERT_TRUE(a->WaitFor("room_props", 3));
  EXPECT_EQ(a->client().CurrentRoom()->properties, (Table{{"Turn", 2}}));

  ASSERT_TRUE(b->client().SetLocalPlayerProperties({{"Info", std::string("x")}}));
  ASSERT_TRUE(a->WaitFor("player_props"));
  EXPECT_EQ(a->Last("player_props").actor, 2);
  ASSERT_TRUE(b->WaitFor("player_props"));  // the sender is told too
  EXPECT_EQ(*net::Find<std::string>(b->client().Member(2)->properties, "Info"), "x");
}

TEST_F(RoomProtocolTest, ServerTimeAndRoundTripAreAvailable) {
  auto a = Player("a");
  auto b = Player("b");
  ASSERT_TRUE(a->client().Ping());
  ASSERT_TRUE(b->client().Ping());
  ASSERT_TRUE(a->WaitFor("pong"));
  ASSERT_TRUE(b->WaitFor("pong"));
  // A pong has been received by now, so there is a measured value to read.
  EXPECT_GE(a->client().LastRoundTripMs(), 0);
  // Both estimate the same server clock (loosely: a loaded machine delays one pong more than the other).
  EXPECT_LT(std::abs(a->client().ServerTimestamp() - b->client().ServerTimestamp()), 1000);
  // Read after one pong and again after another: a new estimate of the server's clock must not
  // make the time run backwards.
  const int32_t before = a->client().ServerTimestamp();
  ASSERT_TRUE(a->client().Ping());
  ASSERT_TRUE(a->WaitFor("pong", 2));
  EXPECT_GE(a->client().ServerTimestamp() - before, 0);
}

// Shortens the interval between pushed player counts to 100 ms so that the tests need not wait
// long for one.
class PushedStatsTest : public RoomProtocolTest {
 protected:
  PushedStatsTest() : RoomProtocolTest([](server::ServerSettings& s) { s.rooms.stats_interval_ms = 100; }) {}
};

TEST_F(PushedStatsTest, PlayerCountIsPushedToLobbyAndRoomMembersAlike) {
  auto in_lobby = Player("a");
  auto in_room = Player("b");
  ASSERT_TRUE(in_room->Create("r", Private(2)));
  auto third = Player("c");
  // Pushes counted before c connected may still be on their way: wait for the one that counts c.
  ASSERT_TRUE(WaitUntil([&] { return in_lobby->Last("stats").code == 3; }));
  ASSERT_TRUE(WaitUntil([&] { return in_room->Last("stats").code == 3; }));
  third.reset();
  // The number must fall again as well: the dropped connection is taken out of later pushes.
  ASSERT_TRUE(WaitUntil([&] { return in_lobby->Last("stats").code == 2; }));
}

}  // namespace
}  // namespace pondra::testing
