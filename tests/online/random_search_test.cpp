// The random match's search on the phones: a search makes its room in the step that finds none,
// and a phone nobody came to is told so and may keep waiting or leave.
#include <gtest/gtest.h>

#include "frontend/waiting_for_opponents.h"
#include "online_table.h"
#include "room_player.h"

namespace pondra::test {
namespace {

constexpr const char* kWaiting = "Canvas/Waiting";

WaitingForOpponents* WaitingWindow(OnlineTable& t, int n) {
  Node* window = t.world(n).Find(kWaiting);
  return window ? window->GetComponent<WaitingForOpponents>() : nullptr;
}

std::string Label(OnlineTable& t, int n, const std::string& path) {
  Node* node = t.world(n).Find(std::string(kWaiting) + "/Content/" + path);
  return node && node->text ? node->text->text : std::string();
}

bool Shown(OnlineTable& t, int n, const std::string& name) {
  Node* node = t.world(n).Find(std::string(kWaiting) + "/Content/" + name);
  return node && node->ActiveInHierarchy();
}

// Two phones searching at the same moment meet only if a search that finds nothing makes its
// room in the same step (tests/net/random_matching_test.cpp races such searches at the server):
// the phone's search is that step, and a phone that comes next finds the room.
TEST(RandomSearch, SearchThatFindsNoRoomMakesItInTheSameStepAndTheNextPhoneMeetsIt) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  EXPECT_FALSE(t.Logged(1, "OnJoinRandomFailed"));
  const net::RoomInfo* room = t.Client(1).CurrentRoom();
  EXPECT_EQ(room->options.max_players, 2);
  EXPECT_TRUE(room->options.visible);
  EXPECT_EQ(room->options.player_ttl_ms, 1000);
  EXPECT_EQ(room->options.empty_room_ttl_ms, 0);

  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  EXPECT_FALSE(t.Logged(2, "OnJoinRandomFailed"));
  EXPECT_EQ(t.Client(1).CurrentRoom()->name, t.Client(2).CurrentRoom()->name);
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(t.StackNames(n), std::vector<std::string>{"Gameplay"});
}

// Phone 1 searches alone and sits in its room on "Waiting".
void SearchAlone(OnlineTable& t) {
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_NE(WaitingWindow(t, 1), nullptr);
  EXPECT_EQ(Label(t, 1, "Title"), "Finding Opponents");
}

// Runs game time until the offer is up: not before `after` seconds of waiting, by then after
// a few frames more.
void ExpectOfferAfter(OnlineTable& t, double after) {
  t.phone(1).RunSeconds(after - 1);
  EXPECT_FALSE(WaitingWindow(t, 1)->OfferShown());
  EXPECT_FALSE(Shown(t, 1, "Leave"));
  t.phone(1).RunSeconds(1.5);
  ASSERT_TRUE(WaitingWindow(t, 1)->OfferShown());
  EXPECT_EQ(Label(t, 1, "Title"), "Nobody Found Yet");
  EXPECT_EQ(Label(t, 1, "Message"), "No other players have joined so far. Wait a little longer, or leave?");
  EXPECT_TRUE(Shown(t, 1, "KeepWaiting"));
  EXPECT_TRUE(Shown(t, 1, "Leave"));
  EXPECT_FALSE(Shown(t, 1, "Dice"));
}

TEST(RandomSearch, NobodyFoundOfferKeepsTheSearchGoingUntilAnOpponentComes) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_NO_FATAL_FAILURE(SearchAlone(t));
  const double offerAfter = WaitingWindow(t, 1)->OfferAfter;
  ASSERT_NO_FATAL_FAILURE(ExpectOfferAfter(t, offerAfter));

  ASSERT_TRUE(t.phone(1).Press(std::string(kWaiting) + "/Content/KeepWaiting"));
  EXPECT_FALSE(WaitingWindow(t, 1)->OfferShown());
  EXPECT_FALSE(Shown(t, 1, "KeepWaiting"));
  EXPECT_EQ(Label(t, 1, "Title"), "Finding Opponents");
  EXPECT_TRUE(t.Client(1).InRoom());
  // Asked again after as long, while still findable.
  ASSERT_NO_FATAL_FAILURE(ExpectOfferAfter(t, offerAfter));
  ASSERT_TRUE(t.phone(1).Press(std::string(kWaiting) + "/Content/KeepWaiting"));

  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  EXPECT_EQ(t.Client(1).CurrentRoom()->name, t.Client(2).CurrentRoom()->name);
  EXPECT_EQ(t.StackNames(1), std::vector<std::string>{"Gameplay"});
}

TEST(RandomSearch, OfferInAFourPlayerRoomThatIsFillingUpSaysSeatsAreEmptyAndLeavingKeepsTheOthersRoom) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 4));
  ASSERT_TRUE(t.StartRandom(2, 4));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom() && t.Client(2).InRoom(); }));
  t.phone(1).RunSeconds(WaitingWindow(t, 1)->OfferAfter + 0.5);
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(WaitingWindow(t, n)->OfferShown()) << n;
    EXPECT_EQ(Label(t, n, "Title"), "Seats Still Empty");
    EXPECT_EQ(Label(t, n, "Message"), "Not every seat has been taken so far. Wait a little longer, or leave?");
  }
  ASSERT_TRUE(t.phone(2).Press(std::string(kWaiting) + "/Content/Leave"));
  // The leaver's seat goes with the room's one-second time-to-live, a wait on the server's clock.
  ASSERT_TRUE(t.WaitReal([&] { return !t.Client(2).InRoom() && t.Client(1).CurrentRoom()->members.size() == 1; }));
  EXPECT_TRUE(t.Client(1).InRoom());
  EXPECT_TRUE(WaitingWindow(t, 1)->OfferShown());
}

TEST(RandomSearch, NobodyFoundOfferLeavesToTheMainMenuAndNoRoomStaysBehind) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_NO_FATAL_FAILURE(SearchAlone(t));
  ASSERT_NO_FATAL_FAILURE(ExpectOfferAfter(t, WaitingWindow(t, 1)->OfferAfter));

  ASSERT_TRUE(t.phone(1).Press(std::string(kWaiting) + "/Content/Leave"));
  ASSERT_TRUE(t.table().RunUntil([&] { return t.StackNames(1).empty() && !t.Client(1).InRoom(); }, 10));
  EXPECT_TRUE(t.world(1).Find("Canvas/MainMenu")->ActiveInHierarchy());
  if (t.world(1).Find("AdManager/HouseInterstitial")) {  // a quit may show one, as the confirmation's does
    ASSERT_TRUE(t.phone(1).Press("AdManager/HouseInterstitial/Content/Close"));
  }

  // Nothing is left to find: a search that may not make a room finds none.
  net::NetLoop loop;
  testing::RoomPlayer prober(loop, "prober");
  ASSERT_TRUE(prober.Connect(t.RoomsUrl()));
  EXPECT_FALSE(prober.JoinRandom(2));
  EXPECT_EQ(prober.LastErrorCode("join_random"), net::room_error::kNoRandomMatch);

  // And the phone searches again from the menu: the next phone meets it.
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
}

}  // namespace
}  // namespace pondra::test
