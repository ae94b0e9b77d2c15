// Random matching over real sockets: a random join finds someone waiting, never a room that
// its members have left; rooms open to random joins keep no seat of a departed member for
// long; and searches made at the same moment meet in one room.
#include <gtest/gtest.h>

#include <set>

#include "raw_peer.h"
#include "room_player.h"
#include "server_harness.h"

namespace pondra::testing {
namespace {

using nlohmann::json;
namespace room_error = net::room_error;

// A room open to random joins whose creator leaves it inactive, asking to keep the seat while the
// room lives, and the room for a minute after its last member went.
void LeaveADeadRoom(RoomPlayer& creator) {
  ASSERT_TRUE(creator.Create("", net::RoomOptions{2, true, true, -1, 60000}));
  const std::size_t left = creator.Count("left");
  ASSERT_TRUE(creator.client().LeaveRoom(true));
  ASSERT_TRUE(creator.WaitFor("left", left + 1));
}

TEST(RandomMatchingTest, RandomJoinPassesOverRoomsWhoseMembersAllLeftAndFindsTheOneWhereSomeoneWaits) {
  ServerHarness harness;
  net::NetLoop loop;
  RoomPlayer spammer(loop, "spammer");
  ASSERT_TRUE(spammer.Connect(harness.RoomsUrl()));
  for (int i = 0; i < 3; ++i) LeaveADeadRoom(spammer);

  RoomPlayer seeker(loop, "seeker");
  ASSERT_TRUE(seeker.Connect(harness.RoomsUrl()));
  EXPECT_FALSE(seeker.JoinRandom(2)) << "joined " << seeker.client().CurrentRoom()->name;
  EXPECT_EQ(seeker.LastErrorCode("join_random"), room_error::kNoRandomMatch);

  // A newer room with its creator in it is the match, though the dead ones are older.
  RoomPlayer waiter(loop, "waiter");
  ASSERT_TRUE(waiter.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(waiter.Create("", net::RoomOptions{2, true, true, 1000, 0}));
  const std::string live = waiter.client().CurrentRoom()->name;
  ASSERT_TRUE(seeker.JoinRandom(2));
  EXPECT_EQ(seeker.client().CurrentRoom()->name, live);
  EXPECT_EQ(seeker.client().CurrentRoom()->members.size(), 2u);
}

TEST(RandomMatchingTest, RoomWhoseOnlyMemberCameBackIsAMatchAgain) {
  ServerHarness harness;
  net::NetLoop loop;
  RoomPlayer creator(loop, "creator");
  ASSERT_TRUE(creator.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(creator.Create("", net::RoomOptions{2, true, true, 5000, 5000}));
  const std::string room = creator.client().CurrentRoom()->name;
  ASSERT_TRUE(creator.client().LeaveRoom(true));
  ASSERT_TRUE(creator.WaitFor("left"));

  RoomPlayer seeker(loop, "seeker");
  ASSERT_TRUE(seeker.Connect(harness.RoomsUrl()));
  EXPECT_FALSE(seeker.JoinRandom(2));
  ASSERT_TRUE(creator.Rejoin(room));
  ASSERT_TRUE(seeker.JoinRandom(2));
  EXPECT_EQ(seeker.client().CurrentRoom()->name, room);
}

TEST(RandomMatchingTest, RoomsOpenToRandomJoinsKeepAnInactiveSeatNoLongerThanTheServersCap) {
  constexpr int kCap = 300;
  ServerHarness harness([](server::ServerSettings& s) { s.rooms.max_random_room_player_ttl_ms = kCap; });
  net::NetLoop loop;
  struct Case {
    const char* what;
    net::RoomOptions options;
    int player_ttl;  // as the room keeps it
  };
  const Case cases[] = {
      {"random, while the room lives", {2, true, true, -1, 60000}, kCap},
      {"random, above the cap", {4, true, true, 60000, 0}, kCap},
      {"random, below the cap", {2, true, true, 100, 0}, 100},
      {"random, none", {2, true, true, 0, 0}, 0},
      {"private, while the room lives", {2, false, true, -1, 60000}, -1},
      {"visible but closed", {2, true, false, 60000, 0}, 60000},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoomPlayer creator(loop, "creator" + std::to_string(n++));
    ASSERT_TRUE(creator.Connect(harness.RoomsUrl()));
    ASSERT_TRUE(creator.Create("", c.options));
    EXPECT_EQ(creator.client().CurrentRoom()->options.player_ttl_ms, c.player_ttl);
  }

  // The cap holds: a member who asked to keep its seat for ever loses it to the room's others.
  RoomPlayer creator(loop, "keeper");
  ASSERT_TRUE(creator.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(creator.Create("", net::RoomOptions{4, true, true, -1, 60000}));
  RoomPlayer other(loop, "other");
  ASSERT_TRUE(other.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(other.Join(creator.client().CurrentRoom()->name));
  creator.client().Disconnect();
  ASSERT_TRUE(other.WaitFor("activity"));
  EXPECT_TRUE(other.WaitFor("member_left"));
  EXPECT_EQ(other.client().CurrentRoom()->members.size(), 1u);
}

// Peers that say hello, then all send their random joins before any answer is read.
std::vector<std::unique_ptr<RawPeer>> Searchers(net::NetLoop& loop, const std::string& url, int count) {
  std::vector<std::unique_ptr<RawPeer>> peers;
  for (int i = 0; i < count; ++i) {
    peers.push_back(std::make_unique<RawPeer>(loop, url));
    peers.back()->Send({{"op", "hello"}, {"protocol", 3}, {"game", "0.5"}});
    EXPECT_NE(peers.back()->WaitFor("connected"), nullptr);
  }
  return peers;
}

TEST(RandomMatchingTest, SearchesAtTheSameMomentMeetInOneRoomWhenEachMayMakeIt) {
  ServerHarness harness;
  net::NetLoop loop;
  for (const int size : {2, 4}) {
    SCOPED_TRACE(size);
    auto peers = Searchers(loop, harness.RoomsUrl(), size);
    for (auto& peer : peers) {
      peer->Send({{"op", "join_random"}, {"id", 7}, {"max", size}, {"create", true}, {"player_ttl", -1}, {"empty_ttl", 0}});
    }
    std::set<std::string> rooms;
    std::set<int> actors;
    for (auto& peer : peers) {
      const json* joined = peer->WaitFor("joined");
      ASSERT_NE(joined, nullptr) << (peer->Count("error") ? "refused" : "no answer");
      EXPECT_EQ((*joined)["id"], 7);
      rooms.insert((*joined)["room"]["name"].get<std::string>());
      actors.insert((*joined)["actor"].get<int>());
      EXPECT_EQ((*joined)["room"]["max"], size);
      EXPECT_EQ((*joined)["room"]["visible"], true);
      EXPECT_EQ((*joined)["room"]["player_ttl"], server::RoomLimits{}.max_random_room_player_ttl_ms);
    }
    EXPECT_EQ(rooms.size(), 1u);
    EXPECT_EQ(actors.size(), static_cast<std::size_t>(size));
  }

  // Without the key, a search that finds nothing is told so, as ever.
  auto late = Searchers(loop, harness.RoomsUrl(), 1);
  late[0]->Send({{"op", "join_random"}, {"id", 8}, {"max", 2}});
  const json* error = late[0]->WaitFor("error");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ((*error)["code"], room_error::kNoRandomMatch);
  EXPECT_EQ((*error)["req"], "join_random");
  // The room's options are checked as a create's are.
  late[0]->Send({{"op", "join_random"}, {"id", 9}, {"max", 2}, {"create", true}, {"player_ttl", -2}});
  error = late[0]->WaitFor("error", 2);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ((*error)["code"], room_error::kInvalidOperation);
}

TEST(RandomMatchingTest, RoomClientsSearchingTogetherMeetAndAMadeRoomKeepsTheLimitsOfACreate) {
  ServerHarness harness([](server::ServerSettings& s) { s.rooms.max_rooms_per_connection = 1; });
  net::NetLoop loop;
  RoomPlayer ann(loop, "ann");
  RoomPlayer bob(loop, "bob");
  ASSERT_TRUE(ann.Connect(harness.RoomsUrl()));
  ASSERT_TRUE(bob.Connect(harness.RoomsUrl()));
  const net::RoomOptions random{2, true, true, 1000, 0};
  ASSERT_TRUE(ann.client().JoinOrCreateRandomRoom(random));
  ASSERT_TRUE(bob.client().JoinOrCreateRandomRoom(random));
  ASSERT_TRUE(ann.WaitFor("joined"));
  ASSERT_TRUE(bob.WaitFor("joined"));
  EXPECT_EQ(ann.client().CurrentRoom()->name, bob.client().CurrentRoom()->name);
  EXPECT_EQ(ann.Count("error:join_random") + bob.Count("error:join_random"), 0u);

  // The room maker keeps one live room at most here: a second made by a search is refused as a
  // create would be, and reported as the search's failure.
  RoomPlayer& maker = ann.client().LocalActor() == 1 ? ann : bob;
  ASSERT_TRUE(maker.client().LeaveRoom(true));
  ASSERT_TRUE(maker.WaitFor("left"));
  ASSERT_TRUE(maker.client().JoinOrCreateRandomRoom(net::RoomOptions{4, true, true, 1000, 0}));
  ASSERT_TRUE(maker.WaitFor("error:join_random"));
  EXPECT_EQ(maker.LastErrorCode("join_random"), room_error::kLimitReached);
}

}  // namespace
}  // namespace pondra::testing
