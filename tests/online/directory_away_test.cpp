// A phone on one node of several whose shared room directory (Redis) has gone: a private room
// can be neither made nor joined by code, and the phone says so rather than naming a wrong code
// or showing a code for a room that does not exist. Real redis-server and pondra-server processes.
#include <gtest/gtest.h>

#include "online/room_refusals.h"
#include "online_table.h"
#include "redis_instance.h"
#include "server_process.h"
#include "temp_folder.h"

namespace pondra::test {
namespace {

TEST(DirectoryAway, APrivateRoomThatCannotBeMadeOrJoinedSaysTheRoomServiceCannotLookRoomsUp) {
  TempFolder dir;
  testing::RedisInstance redis;
  net::NetLoop loop;
  testing::NodeProcess node(dir.Path() / "node", {"--db", (dir.Path() / "node.db").string(), "--redis", redis.address(),
                                                  "--node-id", "a", "--directory-ttl-ms", "1000"});
  ASSERT_TRUE(node.WaitListening(loop)) << node.Output();
  OnlineTable t(1, node.RoomsUrl());
  ASSERT_TRUE(t.WaitReal([&] { return t.AllOnMenuAndConnected(); }));
  redis.Kill();

  // A join of a room this node does not hold needs the directory.
  ASSERT_TRUE(t.JoinPrivate(1, 2, "1234567"));
  ASSERT_TRUE(t.WaitReal([&] { return !t.Toasts(1).empty(); }));
  EXPECT_EQ(t.Toasts(1).back(), kRoomsCannotBeLookedUp);
  EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, "");
  EXPECT_TRUE(t.StackNames(1).empty());

  // The return to the menu may show an interstitial over it.
  if (Node* ad = t.world(1).Find("AdManager/HouseInterstitial"); ad && ad->ActiveInHierarchy()) {
    ASSERT_TRUE(t.phone(1).Press("AdManager/HouseInterstitial/Content/Close"));
  }

  // A create with a code needs it too (the code must be unique among the nodes).
  t.CreatePrivate(1, 2);
  ASSERT_TRUE(t.WaitReal([&] {
    Node* card = t.world(1).Find("Canvas/RoomCode/Content/NotMade");
    return card && card->ActiveInHierarchy();
  }));
  EXPECT_EQ(t.world(1).Find("Canvas/RoomCode/Content/NotMade/Message")->text->text,
            "The room service cannot keep room codes just now. Try again in a minute.");
  EXPECT_FALSE(t.world(1).Find("Canvas/RoomCode/Content/UpdateText")->ActiveInHierarchy());
  EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, "");
  EXPECT_FALSE(t.Client(1).InRoom());
}

}  // namespace
}  // namespace pondra::test
