// Random matching across nodes that share a room directory, all real processes on loopback: the
// open rooms the directory lists are rooms where someone waits, and searches on two nodes at the
// same moment meet in one room.
#include "cluster_fixture.h"

namespace pondra::testing {
namespace {

class ClusterMatchingTest : public ClusterTest {
 protected:
  long long OpenRooms(int size) { return Redis({"ZCARD", keys::Open("0.5", size)}); }
  // Every phone asks, in one poll of the loop, to join a random room or make it.
  void SearchTogether(const std::vector<RoomPlayer*>& phones, int size) {
    for (RoomPlayer* phone : phones) ASSERT_TRUE(phone->client().JoinOrCreateRandomRoom(Random(size)));
    for (RoomPlayer* phone : phones) ASSERT_TRUE(phone->WaitFor("joined")) << phone->Last("error:join_random").code;
  }
};

TEST_F(ClusterMatchingTest, RoomWhoseMembersAllLeftLeavesTheOpenRoomsAndNoPhoneIsSentToIt) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  RoomPlayer& creator = Phone(a, "creator");
  ASSERT_TRUE(creator.Create("", RoomOptions{2, true, true, -1, 60000}));
  const std::string room = creator.client().CurrentRoom()->name;
  ASSERT_TRUE(WaitUntil([&] { return OpenRooms(2) == 1; }));
  ASSERT_TRUE(creator.client().LeaveRoom(true));
  ASSERT_TRUE(creator.WaitFor("left"));
  EXPECT_TRUE(WaitUntil([&] { return OpenRooms(2) == 0; }));

  RoomPlayer& seeker = Phone(b, "seeker");
  EXPECT_FALSE(seeker.JoinRandom(2)) << "sent to " << seeker.client().CurrentRoom()->name;
  EXPECT_EQ(seeker.LastErrorCode("join_random"), room_error::kNoRandomMatch);

  // Its creator back: listed again, and found from the other node.
  ASSERT_TRUE(creator.Rejoin(room));
  ASSERT_TRUE(WaitUntil([&] { return OpenRooms(2) == 1; }));
  ASSERT_TRUE(seeker.JoinRandom(2));
  EXPECT_EQ(seeker.client().CurrentRoom()->name, room);
}

TEST_F(ClusterMatchingTest, SearchesOnTwoNodesAtTheSameMomentMeetInOneRoomAndLeaveNoListingBehind) {
  NodeProcess& a = Node("a");
  NodeProcess& b = Node("b");
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::string tag = std::to_string(round);
    RoomPlayer& ann = Phone(a, "ann" + tag);
    RoomPlayer& bob = Phone(b, "bob" + tag);
    ASSERT_NO_FATAL_FAILURE(SearchTogether({&ann, &bob}, 2));
    EXPECT_EQ(ann.client().CurrentRoom()->name, bob.client().CurrentRoom()->name);
    EXPECT_TRUE(WaitUntil([&] { return ann.client().CurrentRoom()->members.size() == 2; }));  // the maker hears of the other
  }
  // Four phones, two on each node, for a four-player room.
  std::vector<RoomPlayer*> four;
  for (int i = 0; i < 4; ++i) four.push_back(&Phone(i % 2 ? b : a, "four" + std::to_string(i)));
  ASSERT_NO_FATAL_FAILURE(SearchTogether(four, 4));
  for (RoomPlayer* phone : four) {
    EXPECT_EQ(phone->client().CurrentRoom()->name, four[0]->client().CurrentRoom()->name);
    EXPECT_TRUE(WaitUntil([&] { return phone->client().CurrentRoom()->members.size() == 4; }));
  }
  // Every room is full: none is listed open, offered or made.
  EXPECT_TRUE(WaitUntil([&] { return OpenRooms(2) == 0 && OpenRooms(4) == 0; }))
      << OpenRooms(2) << " two-player and " << OpenRooms(4) << " four-player rooms listed";
}

TEST_F(ClusterMatchingTest, SearchThatMayMakeItsRoomGoesOnWhileTheDirectoryIsAway) {
  NodeProcess& a = Node("a");
  Node("b");
  redis_.Kill();
  RoomPlayer& ann = Phone(a, "ann");
  RoomPlayer& bob = Phone(a, "bob");
  ASSERT_NO_FATAL_FAILURE(SearchTogether({&ann}, 2));
  ASSERT_NO_FATAL_FAILURE(SearchTogether({&bob}, 2));
  EXPECT_EQ(ann.client().CurrentRoom()->name, bob.client().CurrentRoom()->name);
  // A search that may not make its room is told that the directory is away, as before.
  RoomPlayer& carol = Phone(a, "carol");
  EXPECT_FALSE(carol.JoinRandom(2));
  EXPECT_EQ(carol.LastErrorCode("join_random"), kDirectoryUnavailable);
}

}  // namespace
}  // namespace pondra::testing
