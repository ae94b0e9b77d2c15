// The 15-second turn clock of online matches, on phones of this process over a real server on
// loopback, in game time.
#include <gtest/gtest.h>

#include "online/online_timer.h"
#include "online/turn_manager.h"
#include "online/turn_payloads.h"
#include "online_table.h"
#include "room_player.h"

namespace pondra::test {
namespace {

constexpr Color kRed{255, 0, 0, 255};

OnlineTimer* Clock(OnlineTable& t, int n) {
  return t.On(n, [] { return OnlineTimer::Instance(); });
}

double Elapsed(OnlineTable& t, int n) {
  return t.On(n, [] { return StartOnlineGame::Instance()->turnManager->ElapsedTimeInTurn(); });
}

Node* Marker(OnlineTable& t, int n, Player seat, int number) {
  return t.world(n).Find("Canvas/Gameplay/Content/PlayerNamePanel/" + PlayerTag(seat) + "/TimeOuts/Marker" +
                         std::to_string(number));
}

// How many of the seat's three markers are red on phone n; -1 when the row is not shown.
int RedMarkers(OnlineTable& t, int n, Player seat) {
  int red = 0;
  for (int m = 1; m <= 3; ++m) {
    Node* marker = Marker(t, n, seat, m);
    if (!marker || !marker->ActiveInHierarchy()) return -1;
    red += marker->image->color == kRed;
  }
  return red;
}

std::string DiePath(OnlineTable& t, int n) { return t.Rules(n)->Dices[0].Get()->Path(); }
bool DieInteractable(OnlineTable& t, int n) { return t.Rules(n)->Dices[0].Get()->button->interactable; }

// Two phones in a random room, turn 1 begun: phone 1 (seat 1 there, seat 3 on phone 2) to move.
class TurnClock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.ready);
    ASSERT_TRUE(t.StartRandom(1, 2));
    ASSERT_TRUE(t.StartRandom(2, 2));
    ASSERT_TRUE(t.WaitAllRunning());
    ASSERT_EQ(t.Rules(1)->PlayerTurn, Player::Player1);
  }
  bool WaitTurn(int turn, double seconds = 20) {
    return t.table().RunUntil([&] { return t.Turn(1) == turn && t.Turn(2) == turn; }, seconds);
  }
  OnlineTable t{2};
};

TEST(TurnClockSteps, TheTimeIsUpBelowZeroAndControlGoesBelowTwo) {
  using Step = OnlineTimer::ClockStep;
  const std::pair<float, Step> cases[] = {
      {15, Step::Runs},       {2, Step::Runs},        {1.999f, Step::ControlGone}, {0.001f, Step::ControlGone},
      {0, Step::ControlGone}, {-0.001f, Step::TimeUp}};
  for (auto [remaining, step] : cases) EXPECT_EQ(OnlineTimer::StepAt(remaining), step) << remaining << " s left";
}

TEST_F(TurnClock, ATurnLeftToRunOutPassesOnEveryPhoneWithItsTimeOutMarked) {
  t.table().RunSeconds(7.5);
  // Both phones show the seat's ring at the same time: each reads the room's turn clock.
  Node* ring1 = Clock(t, 1)->TimerOf(Player::Player1);
  Node* ring2 = Clock(t, 2)->TimerOf(Player::Player3);
  ASSERT_TRUE(ring1 && ring2);
  EXPECT_TRUE(ring1->ActiveSelf() && ring2->ActiveSelf());
  EXPECT_FALSE(Clock(t, 1)->TimerOf(Player::Player3)->ActiveSelf());
  EXPECT_NEAR(ring1->image->fillAmount, 0.5f, 0.01f);
  EXPECT_EQ(Clock(t, 1)->TimerValue, Clock(t, 2)->TimerValue);
  EXPECT_EQ(ring1->image->fillAmount, ring2->image->fillAmount);
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(RedMarkers(t, n, n == 1 ? Player::Player1 : Player::Player3), 0) << "phone " << n;

  // The time is up just after 15 s, in the same frame on both phones, and not before.
  ASSERT_TRUE(t.table().RunUntil([&] { return t.Logged(1, "TurnChangeDueToTimer"); }, 10));
  EXPECT_GT(Elapsed(t, 1), 15.0);
  EXPECT_LT(Elapsed(t, 1), 15.05);
  EXPECT_TRUE(t.Logged(1, "TurnChangeDueToTimer Player1"));
  EXPECT_TRUE(t.Logged(2, "TurnChangeDueToTimer Player3"));
  EXPECT_FALSE(ring1->ActiveSelf());

  // Nobody rolled, yet the turn passes: both phones sent their end of the turn.
  ASSERT_TRUE(WaitTurn(2, 3));
  EXPECT_EQ(t.Turns(2)->RollsApplied(), 0u);
  EXPECT_EQ(t.Rules(1)->PlayerTurn, Player::Player3);
  EXPECT_EQ(t.Rules(2)->PlayerTurn, Player::Player1);
  EXPECT_TRUE(DieInteractable(t, 2));
  // The one time-out is seat 1's on phone 1 and seat 3's on phone 2: the first marker red.
  EXPECT_EQ(RedMarkers(t, 1, Player::Player1), 1);
  EXPECT_EQ(RedMarkers(t, 2, Player::Player3), 1);
  EXPECT_EQ(Marker(t, 1, Player::Player1, 1)->image->color, kRed);
  EXPECT_EQ(RedMarkers(t, 1, Player::Player3), 0);
  EXPECT_EQ(Clock(t, 1)->TimeOutCount(Player::Player1), 1);
  EXPECT_EQ(Clock(t, 2)->TimeOutCount(Player::Player3), 1);
  // The new turn's clock runs for the other seat from the start of turn 2.
  for (int n = 1; n <= 2; ++n) {
    OnlineTimer* clock = Clock(t, n);
    EXPECT_TRUE(clock->IsTimerStart);
    EXPECT_EQ(clock->CurrentTurn, n == 1 ? Player::Player3 : Player::Player1);
    EXPECT_GT(clock->TimerValue, 14.9f);
    EXPECT_TRUE(clock->TimerOf(clock->CurrentTurn)->ActiveSelf());
  }
}

TEST_F(TurnClock, ASixRestartsTheClockAtFifteenSecondsForTheSameSeat) {
  t.table().RunSeconds(10);
  t.world(1).Random().QueueInt(6);
  ASSERT_TRUE(t.PlayOwnSeat(1));  // the die
  t.table().RunFrames(1);
  ASSERT_TRUE(t.PlayOwnSeat(1));  // a token out of the yard
  ASSERT_TRUE(t.table().RunUntil([&] { return DieInteractable(t, 1) && t.Rules(2)->Dice1 == 0; }, 3));
  for (int n = 1; n <= 2; ++n) EXPECT_GT(Clock(t, n)->TimerValue, 14.9f) << "phone " << n;
  EXPECT_GT(Elapsed(t, 1), 10.0);

  // The turn is long past 15 s when the restarted clock runs out: the earlier part did not count.
  t.table().RunSeconds(14);
  EXPECT_FALSE(t.Logged(1, "TurnChangeDueToTimer"));
  EXPECT_FALSE(t.Logged(2, "TurnChangeDueToTimer"));
  EXPECT_GT(Elapsed(t, 1), 24.0);
  ASSERT_TRUE(WaitTurn(2, 3));
  EXPECT_TRUE(t.Logged(1, "TurnChangeDueToTimer Player1"));
  EXPECT_TRUE(t.Logged(2, "TurnChangeDueToTimer Player3"));
  EXPECT_EQ(RedMarkers(t, 1, Player::Player1), 1);
  EXPECT_EQ(RedMarkers(t, 2, Player::Player3), 1);
  EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(2));  // the token brought out stays out on both
}

TEST_F(TurnClock, InTheLastTwoSecondsThePersonCanNoLongerRollOrChoose) {
  auto clockBelow = [&](float seconds) { return t.table().RunUntil([&] { return Clock(t, 1)->TimerValue < seconds; }, 16); };

  // At the die: usable down to 2 s, then refused.
  ASSERT_TRUE(clockBelow(2.2f));
  EXPECT_TRUE(DieInteractable(t, 1));
  ASSERT_TRUE(clockBelow(2.0f));
  EXPECT_FALSE(DieInteractable(t, 1));
  EXPECT_FALSE(t.phone(1).Press(DiePath(t, 1)));
  ASSERT_TRUE(WaitTurn(2, 3));
  EXPECT_EQ(t.Turns(1)->RollsApplied(), 0u);
  EXPECT_EQ(t.Turns(2)->RollsApplied(), 0u);

  // Phone 2's turn runs out too; in turn 3 phone 1 rolls a six and leaves the choice late.
  ASSERT_TRUE(WaitTurn(3));
  t.world(1).Random().QueueInt(6);
  ASSERT_TRUE(t.PlayOwnSeat(1));
  t.table().RunFrames(2);
  ASSERT_EQ(t.Rules(1)->MovableKookari.size(), 4u);
  Node* token = t.Rules(1)->TokensOf(Player::Player1)[0];
  const std::string tokenPath = token->Path();
  ASSERT_TRUE(clockBelow(2.2f));
  EXPECT_TRUE(token->tapArea->enabled);
  ASSERT_TRUE(clockBelow(2.0f));
  EXPECT_FALSE(token->tapArea->enabled);
  t.phone(1).TapNode(tokenPath);
  ASSERT_TRUE(WaitTurn(4, 3));
  // The tap moved nothing: every token of phone 1's member is still in the yard on both phones.
  const int actor1 = t.Client(1).LocalActor();
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(t.BoardByMember(n).at(actor1), (TokenIndexes{0, 0, 0, 0})) << "phone " << n;
  EXPECT_EQ(t.Turns(2)->RollsApplied(), 1u);
}

TEST_F(TurnClock, TheThirdLocalTimeOutTakesThatPhoneOutOfTheMatch) {
  // Phone 2 plays its turns; phone 1 lets its clock run out in turns 1, 3 and 5. Phone 1's
  // markers are read while its board exists: the room is left, and the board goes, within the
  // frame of the third time-out.
  const int actor1 = t.Client(1).LocalActor();
  int redOnPhone1 = 0;
  const double deadline = t.world(1).Time() + 120;
  while (!t.Logged(1, "EndGame") && t.world(1).Time() < deadline) {
    if (!t.PlayOwnSeat(2)) t.table().RunFrames(1);
    if (t.world(1).Find("Canvas/Gameplay")) redOnPhone1 = RedMarkers(t, 1, Player::Player1);
  }
  ASSERT_TRUE(t.Logged(1, "EndGame"));
  EXPECT_GE(redOnPhone1, 2);  // the first two time-outs showed on phone 1's own seat
  EXPECT_TRUE(t.Logged(1, "time-out 3 of Player1"));
  EXPECT_TRUE(t.Logged(1, "three time-outs: the local player leaves the match"));
  EXPECT_EQ(t.Turn(2), 5);
  // The others see three red markers at that seat, and none at their own.
  EXPECT_EQ(RedMarkers(t, 2, Player::Player3), 3);
  EXPECT_EQ(Clock(t, 2)->TimeOutCount(Player::Player3), 3);
  EXPECT_EQ(RedMarkers(t, 2, Player::Player1), 0);

  // Phone 1 has left the room and is back on the main menu: its board, and with it its clock,
  // is gone, so a fourth time-out cannot occur.
  ASSERT_TRUE(t.WaitReal([&] { return !t.Client(1).InRoom() && t.world(1).Find("Canvas/Gameplay") == nullptr; }));
  EXPECT_TRUE(t.world(1).Find("Canvas/MainMenu")->ActiveInHierarchy());
  EXPECT_EQ(Clock(t, 1), nullptr);
  t.table().RunSeconds(20);
  EXPECT_FALSE(t.Logged(1, "time-out 4 of Player1"));
  // Phone 2 sees the departure, and, its only opponent gone, wins at once.
  ASSERT_TRUE(t.WaitReal([&] {
    const net::MemberInfo* m = t.Client(2).Member(actor1);
    return !m || m->inactive;
  }));
  ASSERT_TRUE(t.WaitReal([&] { return t.ShowsResult(2); }));
  EXPECT_EQ(t.ResultText(2), "YOU WIN");
  EXPECT_EQ(t.Rooms(2)->LivePlayer, 1);
}

// Phone 1 and a bare room client as the other member (actor 2, seat 3 on phone 1), which sends
// whatever turn events a test wants, whenever it wants.
class TurnClockWithPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t.ready);
    ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
    ASSERT_TRUE(t.StartRandom(1, 2));
    ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
    ASSERT_TRUE(peer.JoinRandom(2));
    peer.client().SetLocalPlayerProperties({{"PlayerNumber", 2}});
    Flush();
    ASSERT_TRUE(t.WaitReal([&] { return t.Turn(1) == 1; }));
  }
  void Flush() {
    peer.client().Ping();
    ASSERT_TRUE(peer.WaitFor("pong", ++pongs));
    t.table().Fence(true);
    t.table().RunFrames(1);
  }
  void Send(std::uint8_t code, std::int32_t turn, const std::optional<MoveBytes>& move) {
    net::Table data{{"turn", turn}};
    data["move"] = move ? net::Value(*move) : net::Value(nullptr);
    peer.client().RaiseEvent(code, data, true);
    Flush();
  }

  OnlineTable t{1};
  net::NetLoop loop;
  testing::RoomPlayer peer{loop, "peer"};
  std::size_t pongs = 0;
};

TEST_F(TurnClockWithPeer, AMoveWalkingAtTheTimeUpCompletesAndNothingOfThatTurnCountsAfterIt) {
  // Turn 1 runs out on phone 1; the peer ends it too, and turn 2 is the peer's.
  ASSERT_TRUE(t.table().RunUntil([&] { return t.Logged(1, "TurnChangeDueToTimer Player1"); }, 16));
  Send(turn_event::kFinished, 1, std::nullopt);
  ASSERT_TRUE(t.table().RunUntil([&] { return t.Turn(1) == 2; }, 3));
  ASSERT_EQ(t.Rules(1)->PlayerTurn, Player::Player3);
  Node* token = t.Rules(1)->TokensOf(Player::Player3)[0];
  t.On(1, [&] { t.Rules(1)->PlaceKookari(token, 35); });  // one six from the centre

  // Just before the time is up the peer rolls a six and walks that token home (0.7 s).
  ASSERT_TRUE(t.table().RunUntil([&] { return Clock(t, 1)->TimerValue < 0.1f; }, 16));
  Send(turn_event::kDice, 2, DiceValue{6}.Serialize());
  Send(turn_event::kToken, 2, Token{"Token_1", 35}.Serialize());
  ASSERT_TRUE(t.table().RunUntil([&] { return t.Logged(1, "TurnChangeDueToTimer Player3"); }, 1));
  EXPECT_NE(KookariIndex(token), 41);  // still walking
  t.table().RunSeconds(1);
  EXPECT_EQ(KookariIndex(token), 41);  // the walk completed on the board
  // Bringing a token home gives another roll, but this turn was over: the clock stays stopped.
  EXPECT_FALSE(Clock(t, 1)->IsTimerStart);
  EXPECT_EQ(Clock(t, 1)->TimeOutCount(Player::Player3), 1);

  // A roll that comes after this phone ended the turn is dropped: this board stays as the
  // others that ended the turn without it.
  const auto before = t.BoardByMember(1);
  Send(turn_event::kDice, 2, DiceValue{6}.Serialize());
  EXPECT_TRUE(t.Logged(1, "event 1 from actor 2 came after this phone ended the turn: dropped"));
  EXPECT_EQ(t.Turns(1)->RollsApplied(), 1u);
  EXPECT_EQ(t.Rules(1)->Dice1, 0);
  EXPECT_EQ(t.BoardByMember(1), before);
  // The peer never ends turn 2, and no second time-out of that turn is counted.
  t.table().RunSeconds(20);
  EXPECT_EQ(t.Turn(1), 2);
  EXPECT_EQ(Clock(t, 1)->TimeOutCount(Player::Player3), 1);
}

}  // namespace
}  // namespace pondra::test
