// Players leaving online matches and coming back: whole rooms of phones of this process, and bare
// room clients where a test needs a member to act at an exact moment, over a real server on
// loopback, in game time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "accounts/score_manager.h"
#include "match/game_board_point.h"
#include "online/online_timer.h"
#include "online/turn_manager.h"
#include "online/turn_payloads.h"
#include "online_table.h"
#include "results/win_kookari_collector.h"
#include "room_player.h"

namespace pondra::test {
namespace {

std::string Label(OnlineTable& t, int n, Player seat) {
  Node* label = t.world(n).Find("Canvas/Gameplay/Content/PlayerNamePanel/" + PlayerTag(seat) + "/Text");
  return label && label->text ? label->text->text : std::string("<none>");
}

// The seat of room-wide number `number` on the phone numbered `local`.
// The board's decoration that shows (a pulsing die or ring, the bobbing arrow, a hint marker).
std::vector<std::string> ShownDecoration(World& world) {
  std::vector<std::string> shown;
  std::function<void(Node&)> walk = [&](Node& n) {
    if (!n.ActiveInHierarchy()) return;
    if (n.ambient) shown.push_back(n.Path());
    for (auto& child : n.Children()) walk(*child);
  };
  if (Node* board = world.Find("Canvas/Gameplay")) walk(*board);
  return shown;
}

// The waiting windows ("Waiting", "RoomCode", "Connecting") that show.
std::vector<std::string> ShownWaitingWindows(World& world) {
  std::vector<std::string> shown;
  for (const char* name : {"Waiting", "RoomCode", "Connecting"})
    if (Node* w = world.Find(std::string("Canvas/") + name); w && w->ActiveInHierarchy()) shown.push_back(name);
  return shown;
}

Player SeatOf(int number, int local) { return static_cast<Player>(((number - local) % 4 + 4) % 4); }

// Every token of `seat` on phone n stands in the yard, each on the yard spot of its own number.
::testing::AssertionResult InYard(OnlineTable& t, int n, Player seat) {
  MatchEngine* g = t.Rules(n);
  GameBoardPoint* board = t.On(n, [] { return GameBoardPoint::Instance(); });
  if (!g || !board) return ::testing::AssertionFailure() << "phone " << n << " has no board";
  const auto& spots = *board->DefaultPositionsOf(seat);
  auto& tokens = g->TokensOf(seat);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (KookariIndex(tokens[i]) != 0)
      return ::testing::AssertionFailure() << "phone " << n << ": " << PlayerTag(seat) << " " << tokens[i]->Name() << " at index "
                                           << KookariIndex(tokens[i]);
    if (tokens[i]->anchoredPosition != spots[i])
      return ::testing::AssertionFailure() << "phone " << n << ": " << PlayerTag(seat) << " " << tokens[i]->Name()
                                           << " is not on its yard spot";
  }
  return ::testing::AssertionSuccess();
}

// The room-wide number that owns the current turn on phone n (four-player rooms).
int Owner(OnlineTable& t, int n) {
  OnlineGamePlay* g = t.Online(n);
  const bool flags[] = {g->GlobalPlayer1, g->GlobalPlayer2, g->GlobalPlayer3, g->GlobalPlayer4};
  for (int k = 0; k < 4; ++k)
    if (flags[k]) return k + 1;
  return 0;
}

// Plays the own seats of `phones` for `turns` turn begins (seen on the first of them), and gives
// the owner of each.
std::vector<int> PlayTurns(OnlineTable& t, const std::vector<int>& phones, std::size_t turns) {
  std::vector<int> owners;
  int last = t.Turn(phones.front());
  const double deadline = t.world(phones.front()).Time() + 60.0 * static_cast<double>(turns);
  while (owners.size() < turns && t.world(phones.front()).Time() < deadline) {
    bool pressed = false;
    for (int n : phones) pressed = t.PlayOwnSeat(n) || pressed;
    if (!pressed) t.table().RunFrames(1);
    if (t.Turn(phones.front()) != last) {
      last = t.Turn(phones.front());
      owners.push_back(Owner(t, phones.front()));
    }
  }
  return owners;
}

TEST(LeavingOnlineMatches, ATwoPlayerOpponentWhoseConnectionDropsLeavesTheOtherTheWinnerAtOnce) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(t.table().RunUntil(
      [&] {
        if (!t.PlayOwnSeat(1) && !t.PlayOwnSeat(2)) t.table().RunFrames(1);
        return t.Turn(1) >= 4;
      },
      120));
  const int turn = t.Turn(1);

  t.Client(2).Disconnect();  // phone 2's socket closes mid-match
  ASSERT_TRUE(t.WaitReal([&] { return t.ShowsResult(1); }));
  EXPECT_EQ(t.ResultText(1), "YOU WIN");
  EXPECT_EQ(t.Turn(1), turn);  // at once: no turn had to run out
  EXPECT_EQ(t.Rooms(1)->LivePlayer, 1);
  EXPECT_TRUE(t.Online(1)->IsPlayer3Left);  // actor 2 is the other actor
  EXPECT_FALSE(t.Online(1)->IsPlayer1Left);
  EXPECT_FALSE(t.Rooms(1)->IsGameRunning);
  EXPECT_EQ(t.On(1, [] { return ScoreManager::instace()->WinningHands; }), 1);
  // The dropped phone is told, and is back on its menu.
  ASSERT_TRUE(t.WaitReal([&] { return !t.Toasts(2).empty(); }));
  EXPECT_EQ(t.Toasts(2).back(), "Disconnected from the Server");
  EXPECT_EQ(t.world(2).Find("Canvas/Gameplay"), nullptr);

  // The service removes the member after its time-to-live: still one departure and one win.
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).Member(2) == nullptr; }));
  t.table().RunFrames(2);
  EXPECT_EQ(t.Rooms(1)->LivePlayer, 1);
  EXPECT_EQ(t.CountLogged(1, "OpponentLeftRoom"), 1);
}

TEST(LeavingOnlineMatches, FourPlayersTwoDeparturesSkipTheirSeatsWithTokensHomeAndTheThirdLeavesTheLastPhoneTheWinner) {
  OnlineTable t(4);
  ASSERT_TRUE(t.ready);
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(t.StartRandom(n, 4));
  ASSERT_TRUE(t.WaitAllRunning());
  int actor[5] = {};
  for (int n = 1; n <= 4; ++n) actor[n] = t.Client(n).LocalActor();  // phone n is number n
  t.PlaceEverywhere(actor[1], 1, 5);
  t.PlaceEverywhere(actor[1], 2, 9);
  t.PlaceEverywhere(actor[3], 1, 14);

  // First departure: number 1's connection drops, in its own turn 1.
  t.Client(1).Disconnect();
  ASSERT_TRUE(
      t.WaitReal([&] { return t.Rooms(2)->LivePlayer == 1 && t.Rooms(3)->LivePlayer == 1 && t.Rooms(4)->LivePlayer == 1; }));
  for (int n = 2; n <= 4; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    EXPECT_TRUE(t.Online(n)->IsPlayer1Left);
    EXPECT_TRUE(InYard(t, n, SeatOf(1, n)));
    EXPECT_EQ(Label(t, n, SeatOf(1, n)), "Left");
    EXPECT_FALSE(t.HasResult(n));
    EXPECT_TRUE(t.Rooms(n)->IsGameRunning);
  }
  // On phone 2 number 1 sits at seat 4; number 3 (seat 2) keeps its token and its name.
  EXPECT_EQ(SeatOf(1, 2), Player::Player4);
  EXPECT_EQ(t.BoardByMember(2).at(actor[3]), (TokenIndexes{14, 0, 0, 0}));
  EXPECT_NE(Label(t, 2, Player::Player2), "Left");

  // Second departure: phone 3 quits with the confirmation.
  t.phone(3).Back();
  t.table().RunSeconds(1);
  ASSERT_TRUE(t.phone(3).Press("Canvas/Confirmation/Content/YES"));
  ASSERT_TRUE(t.WaitReal([&] { return t.Rooms(2)->LivePlayer == 2 && t.Rooms(4)->LivePlayer == 2; }));
  for (int n : {2, 4}) {
    SCOPED_TRACE("phone " + std::to_string(n));
    EXPECT_TRUE(t.Online(n)->IsPlayer3Left);
    EXPECT_TRUE(InYard(t, n, SeatOf(3, n)));
    EXPECT_TRUE(InYard(t, n, SeatOf(1, n)));  // every departed seat is treated again
    EXPECT_EQ(Label(t, n, SeatOf(3, n)), "Left");
    EXPECT_FALSE(t.HasResult(n));
  }
  ASSERT_TRUE(t.WaitReal([&] { return t.world(3).Find("Canvas/Gameplay") == nullptr; }));
  EXPECT_TRUE(t.world(3).Find("Canvas/MainMenu")->ActiveInHierarchy());
  // The service removes both after their time-to-live (a second of the wall clock in random
  // rooms). The turns go on meanwhile (an inactive member holds none back), so phones 2 and 4
  // play their seats, and the frames are paced, or game time would run through the match.
  ASSERT_TRUE(t.PlayOnAtWallClockUntil({2, 4}, [&] { return !t.Client(2).Member(actor[1]) && !t.Client(2).Member(actor[3]); }));

  // The match goes on between numbers 2 and 4, turn by turn, the departed numbers skipped.
  const std::vector<int> owners = PlayTurns(t, {2, 4}, 6);
  ASSERT_EQ(owners.size(), 6u);
  for (std::size_t i = 0; i < owners.size(); ++i) {
    EXPECT_TRUE(owners[i] == 2 || owners[i] == 4) << "turn owner " << owners[i];
    if (i > 0) {
      EXPECT_NE(owners[i], owners[i - 1]);
    }
  }
  EXPECT_EQ(t.BoardByMember(2), t.BoardByMember(4));
  for (int n : {2, 4}) EXPECT_TRUE(InYard(t, n, SeatOf(1, n)) && InYard(t, n, SeatOf(3, n)));

  // Third departure: number 4's connection drops; phone 2 is the last one, and wins.
  t.Client(4).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.ShowsResult(2); }));
  EXPECT_EQ(t.ResultText(2), "YOU WIN");
  EXPECT_EQ(t.Rooms(2)->LivePlayer, 3);
  EXPECT_TRUE(t.Online(2)->IsPlayer4Left);
  EXPECT_EQ(t.On(2, [] { return ScoreManager::instace()->WinningHands; }), 1);
}

// Three phones and a bare room client as number 4, which ends every turn as soon as it begins
// (its own turns run out on the phones) unless a test holds it.
class LeavingWithPeer : public ::testing::Test {
 protected:
  void JoinRandomAsFourth() {
    ASSERT_TRUE(t.ready);
    ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
    for (int n = 1; n <= 3; ++n) {
      ASSERT_TRUE(t.StartRandom(n, 4));
      ASSERT_TRUE(t.WaitReal([&] { return t.Client(n).InRoom(); }));
    }
    ASSERT_TRUE(peer.JoinRandom(4));
    StartWithPeer();
  }
  void StartWithPeer() {
    peer.client().SetLocalPlayerProperties({{"PlayerNumber", 4}});
    peer.client().Ping();
    ASSERT_TRUE(peer.WaitFor("pong", ++pongs));
    ASSERT_TRUE(t.table().RunUntil([&] { return t.Turn(1) == 1 && t.Turn(2) == 1 && t.Turn(3) == 1; }, 15));
    peerActor = peer.client().LocalActor();
  }
  // The peer's part of a frame: it ends each turn that begins, unless `hold`.
  void Pump() {
    loop.PollFor(std::chrono::milliseconds(0));
    const auto props = peer.All("room_props");
    for (; seenProps < props.size(); ++seenProps)
      if (const std::int32_t* turn = net::Find<std::int32_t>(props[seenProps].table, "Turn"); turn && !hold && *turn != keepTurn)
        EndTurn(*turn);
  }
  void EndTurn(std::int32_t turn) {
    peer.client().RaiseEvent(turn_event::kFinished, net::Table{{"turn", turn}, {"move", nullptr}}, true);
  }
  bool Run(const std::function<bool()>& done, double seconds) {
    return t.table().RunUntil(
        [&] {
          Pump();
          if (!t.PlayOwnSeat(1) && !t.PlayOwnSeat(2) && !t.PlayOwnSeat(3)) t.table().RunFrames(1);
          return done();
        },
        seconds);
  }
  bool RunReal(const std::function<bool()>& done) {
    return t.WaitReal([&] {
      Pump();
      return done();
    });
  }

  OnlineTable t{3};
  net::NetLoop loop;
  testing::RoomPlayer peer{loop, "peer"};
  std::size_t pongs = 0;
  std::size_t seenProps = 0;
  bool hold = false;
  std::int32_t keepTurn = 0;  // a turn the peer does not end
  int peerActor = 0;
};

TEST_F(LeavingWithPeer, ATurnEveryoneElseHasEndedCompletesWhenTheLastMemberIsRemoved) {
  JoinRandomAsFourth();
  hold = true;  // the peer never ends turn 1
  ASSERT_TRUE(Run(
      [&] {
        for (int n = 1; n <= 3; ++n)
          if (!t.On(n, [&] { return t.Turns(n)->turnManager->IsFinishedByMe(); })) return false;
        return true;
      },
      30));
  t.table().RunSeconds(5);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(t.Turn(n), 1) << "the peer still counts: turn 1 waits";

  // The peer leaves for good: the member count falls, and turn 1 is complete without it.
  peer.client().LeaveRoom(false);
  ASSERT_TRUE(RunReal([&] { return t.Turn(1) == 2 && t.Turn(2) == 2 && t.Turn(3) == 2; }));
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    EXPECT_TRUE(t.Logged(n, "turn 1 is complete without actor " + std::to_string(peerActor)));
    EXPECT_EQ(t.Rooms(n)->LivePlayer, 1);  // one departure, counted once
    EXPECT_TRUE(t.Online(n)->IsPlayer4Left);
    EXPECT_TRUE(InYard(t, n, SeatOf(4, n)));
  }
}

TEST_F(LeavingWithPeer, ASeatWhoseMarkersAreAllRedCountsFurtherTimeOutsAndShowsNoMore) {
  JoinRandomAsFourth();  // the peer never rolls: each of its turns runs out on every phone
  auto* clock = t.On(1, [] { return OnlineTimer::Instance(); });
  const Player seat = SeatOf(4, 1);
  ASSERT_TRUE(Run([&] { return clock->TimeOutCount(seat) == 4; }, 600));
  const std::string markers = "Canvas/Gameplay/Content/PlayerNamePanel/" + PlayerTag(seat) + "/TimeOuts/Marker";
  for (int m = 1; m <= 3; ++m)
    EXPECT_EQ(t.world(1).Find(markers + std::to_string(m))->image->color, (Color{255, 0, 0, 255})) << m;
  EXPECT_TRUE(t.Logged(1, "time-out 4 of " + PlayerTag(seat)));
  // The match goes on: a peer's time-outs never take it out, and the phones' own seats count none.
  EXPECT_TRUE(t.Rooms(1)->IsGameRunning);
  EXPECT_EQ(clock->TimeOutCount(Player::Player1), 0);
}

TEST_F(LeavingWithPeer, AMemberWhoDropsAndComesBackWithinItsTimeToLiveGetsItsTurnsBackButNotItsTokens) {
  // A private room (a minute's time-to-live): phone 1 makes it, phones 2 and 3 and the peer join.
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  const std::string code = t.CreatePrivate(1, 4);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.JoinPrivate(2, 4, code));
  ASSERT_TRUE(t.JoinPrivate(3, 4, code));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(2).InRoom() && t.Client(3).InRoom(); }));
  ASSERT_TRUE(peer.Join(code + "4"));
  StartWithPeer();
  t.PlaceEverywhere(peerActor, 1, 7);
  ASSERT_TRUE(Run([&] { return t.Turn(1) >= 2; }, 60));

  peer.client().Disconnect();
  ASSERT_TRUE(RunReal([&] { return t.Rooms(1)->LivePlayer == 1 && t.Rooms(2)->LivePlayer == 1 && t.Rooms(3)->LivePlayer == 1; }));
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(t.Online(n)->IsPlayer4Left);
    EXPECT_TRUE(InYard(t, n, SeatOf(4, n)));
    EXPECT_EQ(Label(t, n, SeatOf(4, n)), "Left");
  }

  // Back within the time-to-live: the same seat, its flag cleared on every phone.
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  ASSERT_TRUE(peer.Rejoin(code + "4"));
  EXPECT_EQ(peer.client().LocalActor(), peerActor);
  ASSERT_TRUE(RunReal([&] { return !t.Online(1)->IsPlayer4Left && !t.Online(2)->IsPlayer4Left && !t.Online(3)->IsPlayer4Left; }));
  const std::int32_t* turn = net::Find<std::int32_t>(peer.client().CurrentRoom()->properties, "Turn");
  ASSERT_NE(turn, nullptr);
  EndTurn(*turn);  // the turn that waited for it
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(t.Rooms(n)->LivePlayer, 1);     // a return does not lower the count
    EXPECT_TRUE(InYard(t, n, SeatOf(4, n)));  // its token does not go back to square 7
  }
  // Number 4 owns a turn again.
  ASSERT_TRUE(Run([&] { return Owner(t, 1) == 4; }, 240));
  EXPECT_EQ(t.Rules(1)->PlayerTurn, SeatOf(4, 1));
  EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(2));
  EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(3));
}

// The peer (number 4) rolls in its turn for a token of its own that is the only one that can
// move, so every phone walks it at once, and leaves the room at a stage of that walk.
struct WalkStage {
  const char* name;
  int from;  // the walking token's index
  int roll;
  double leaveAfter;  // game seconds into the walk; below 0: in the same breath as the roll
  bool captures;      // number 1's first token stands on the landing square
};
void PrintTo(const WalkStage& stage, std::ostream* out) { *out << stage.name; }

class DepartureDuringTheWalk : public LeavingWithPeer, public ::testing::WithParamInterface<WalkStage> {
 protected:
  // What the peer sent has reached every phone, and each has handled it (between two frames).
  void Delivered() {
    peer.client().Ping();
    ASSERT_TRUE(peer.WaitFor("pong", ++pongs));
    t.table().Fence(true);
  }
  bool Walking(int n) { return t.Rules(n)->IsDice1IsMovable; }
};

TEST_P(DepartureDuringTheWalk, TheWalkedTokenEndsInTheYardOnEveryPhone) {
  const WalkStage stage = GetParam();
  keepTurn = 4;
  JoinRandomAsFourth();
  ASSERT_TRUE(Run([&] { return t.Turn(1) == 4 && t.Turn(2) == 4 && t.Turn(3) == 4; }, 240));
  ASSERT_EQ(Owner(t, 1), 4);
  ASSERT_TRUE(t.table().RunUntil(
      [&] { return !t.Online(1)->RollInProgress() && !t.Online(2)->RollInProgress() && !t.Online(3)->RollInProgress(); }, 5));
  const int actor1 = t.Client(1).LocalActor();  // number 1
  for (int n = 1; n <= 3; ++n)
    for (int token = 1; token <= 4; ++token) t.PlaceEverywhere(t.Client(n).LocalActor(), token, 0);
  t.PlaceEverywhere(peerActor, 1, stage.from);
  for (int token = 2; token <= 4; ++token) t.PlaceEverywhere(peerActor, token, 41);  // at the centre: no roll moves them
  // Number 4 lands on its index from + roll, which is number 1's index from + roll - 10.
  if (stage.captures) t.PlaceEverywhere(actor1, 1, stage.from + stage.roll - 10);

  peer.client().RaiseEvent(turn_event::kDice, net::Table{{"turn", 4}, {"move", net::Value(DiceValue{stage.roll}.Serialize())}},
                           true);
  if (stage.leaveAfter >= 0) {
    Delivered();
    t.table().RunSeconds(stage.leaveAfter);
  }
  peer.client().LeaveRoom(true);
  ASSERT_TRUE(peer.WaitFor("left"));
  for (int n = 1; n <= 3; ++n)
    ASSERT_TRUE(stage.leaveAfter < 0 || Walking(n)) << "phone " << n << ": the walk is over before the departure";
  Delivered();
  ASSERT_TRUE(t.table().RunUntil(
      [&] { return t.Rooms(1)->LivePlayer == 1 && t.Rooms(2)->LivePlayer == 1 && t.Rooms(3)->LivePlayer == 1; }, 5));
  ASSERT_TRUE(t.table().RunUntil([&] { return !Walking(1) && !Walking(2) && !Walking(3); }, 5));
  t.table().RunFrames(2);

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    EXPECT_TRUE(t.Online(n)->IsPlayer4Left);
    EXPECT_TRUE(InYard(t, n, SeatOf(4, n)));
    EXPECT_EQ(Label(t, n, SeatOf(4, n)), "Left");
    EXPECT_EQ(t.BoardByMember(n), t.BoardByMember(1));
    // The walk ended as it did on the phone that left: its capture made, its token home counted.
    if (stage.captures) {
      EXPECT_EQ(t.BoardByMember(n).at(actor1), (TokenIndexes{0, 0, 0, 0}));
    }
    auto* results = t.On(n, [] { return WinKookariCollector::Instance(); });
    const std::vector<Node*>* home[] = {&results->Player1, &results->Player2, &results->Player3, &results->Player4};
    EXPECT_EQ(home[SeatNumber(SeatOf(4, n))]->size(), stage.from + stage.roll == 41 ? 1u : 0u);
    EXPECT_TRUE(t.Rooms(n)->IsGameRunning);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, DepartureDuringTheWalk,
    ::testing::Values(WalkStage{"AsItStarts", 10, 4, -1, false}, WalkStage{"ReleasingFromTheYard", 0, 6, 0.05, false},
                      WalkStage{"HalfWay", 10, 5, 0.3, false}, WalkStage{"OnTheLastSquare", 10, 3, 0.3, false},
                      WalkStage{"BeforeItsCapture", 10, 3, 0.15, true}, WalkStage{"BeforeItReachesTheCentre", 38, 3, 0.3, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LeavingOnlineMatches, AWinnerWhoLeavesWhileTheOtherPhoneStillWalksItsLastTokenLeavesItTheLoser) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  const int winner = t.Client(1).LocalActor();  // actor 1 rolls turn 1
  ASSERT_EQ(t.Rules(1)->PlayerTurn, Player::Player1);
  // Three of phone 1's tokens are home on both boards, the fourth three squares from the centre.
  for (int n = 1; n <= 2; ++n) {
    const Player seat = t.ExpectedSeats(n).at(winner);
    t.On(n, [&] {
      auto& tokens = t.Rules(n)->TokensOf(seat);
      for (std::size_t k = 1; k < tokens.size(); ++k) WinKookariCollector::Instance()->AddInCollector(tokens[k]);
    });
  }
  t.PlaceEverywhere(winner, 1, 38);

  // Phone 1 rolls the three and plays on alone (phone 2 is a slower phone): its token is home first.
  t.world(1).Random().QueueInt(3);
  t.On(1, [] { OnlineGamePlay::Instance()->PressDiceButton(); });
  ASSERT_TRUE(t.phone(1).RunUntil([&] { return t.ShowsResult(1); }, 5));
  EXPECT_EQ(t.ResultText(1), "YOU WIN");
  // It leaves from its result; phone 2 has the roll and then the departure while its token walks.
  ASSERT_TRUE(t.phone(1).Press("Canvas/WinningScreen/Content/Home"));
  ASSERT_TRUE(t.Rules(2)->IsDice1IsMovable) << "phone 2 walks the last token";
  ASSERT_TRUE(t.WaitReal([&] { return t.ShowsResult(2); }));
  t.table().RunFrames(2);
  EXPECT_EQ(t.ResultText(2), "YOU LOSE");
  EXPECT_EQ(t.On(2, [] { return ScoreManager::instace()->LosingHands; }), 1);
  EXPECT_EQ(t.On(2, [] { return ScoreManager::instace()->WinningHands; }), 0);
  EXPECT_FALSE(t.Logged(2, "OpponentLeftRoom"));
  EXPECT_EQ(t.StackNames(2), (std::vector<std::string>{"Gameplay", "WinningScreen"}));  // one result screen
}

TEST(ComingBack, AWaitingPrivateRoomWhoseConnectionDropsOffersToReconnectAndIsRejoined) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  const std::string code = t.CreatePrivate(1, 2);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  const std::string room = t.Rooms(1)->ManualyCreatedRoom;

  t.Client(1).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.Turns(1) && t.Turns(1)->IsReconnectObjectActive; }));
  EXPECT_EQ(t.Toasts(1).back(), "Disconnected from the Server");
  t.table().RunFrames(3);  // one window, however many frames pass without a connection
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "RoomCode", "Connecting"}));
  EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, room);
  // "Connecting..." takes the room code's place: one waiting window shows, over a quiet board.
  EXPECT_EQ(ShownWaitingWindows(t.world(1)), (std::vector<std::string>{"Connecting"}));
  EXPECT_EQ(ShownDecoration(t.world(1)), (std::vector<std::string>{}));

  ASSERT_TRUE(t.phone(1).Press("Canvas/Connecting/Content/Reconnect"));
  EXPECT_EQ(t.Toasts(1).back(), "ReconnectAndRejoin");
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  EXPECT_EQ(t.Client(1).CurrentRoom()->name, room);
  EXPECT_EQ(t.Client(1).LocalActor(), 1);  // its own seat again
  t.table().RunFrames(1);
  EXPECT_FALSE(t.Turns(1)->IsReconnectObjectActive);
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "RoomCode"}));
  t.table().RunFrames(1);
  EXPECT_EQ(ShownWaitingWindows(t.world(1)), (std::vector<std::string>{"RoomCode"}));
  EXPECT_EQ(ShownDecoration(t.world(1)), (std::vector<std::string>{}));

  // The friend comes with the code, and the match begins: the board shows its seats again.
  ASSERT_TRUE(t.JoinPrivate(2, 2, code));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(t.WaitReal([&] { return t.world(1).Find("Canvas/RoomCode") == nullptr; }));
  t.table().RunFrames(2);
  for (const char* part :
       {"Content/PlayerNamePanel", "Content/Dices", "Content/ProfilePanel", "Content/Coin Status", "Board/TurnArrow"})
    EXPECT_TRUE(t.world(1).Find(std::string("Canvas/Gameplay/") + part)->ActiveInHierarchy()) << part;
  EXPECT_NE(ShownDecoration(t.world(1)), (std::vector<std::string>{}));
}

TEST(Waiting, FindingOpponentsShowsOverAQuietBoardThatComesToLifeWhenTheRoomFills) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  t.table().RunFrames(2);
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "Waiting"}));
  EXPECT_EQ(ShownWaitingWindows(t.world(1)), (std::vector<std::string>{"Waiting"}));
  EXPECT_EQ(ShownDecoration(t.world(1)), (std::vector<std::string>{}));
  for (const char* part : {"Content/PlayerNamePanel", "Content/Coin Status"})
    EXPECT_FALSE(t.world(1).Find(std::string("Canvas/Gameplay/") + part)->ActiveInHierarchy())
        << part << ": placeholders behind the window";
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(t.WaitReal([&] { return t.world(1).Find("Canvas/Waiting") == nullptr; }));
  t.table().RunFrames(2);
  for (const char* part : {"Content/PlayerNamePanel", "Content/Coin Status"})
    EXPECT_TRUE(t.world(1).Find(std::string("Canvas/Gameplay/") + part)->ActiveInHierarchy()) << part;
}

TEST(ComingBack, QuittingAWaitingPrivateRoomWithoutAConnectionReturnsToTheMenuAndForgetsTheRoom) {
  OnlineTable t(1);
  ASSERT_TRUE(t.ready);
  ASSERT_EQ(t.CreatePrivate(1, 2).size(), 7u);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  t.Client(1).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.Turns(1) && t.Turns(1)->IsReconnectObjectActive; }));
  t.phone(1).Back();  // the reconnection window goes
  t.phone(1).Back();  // on the room code: the quit confirmation
  EXPECT_EQ(t.StackNames(1), (std::vector<std::string>{"Gameplay", "RoomCode", "Confirmation"}));
  t.table().RunSeconds(1);
  ASSERT_TRUE(t.phone(1).Press("Canvas/Confirmation/Content/YES"));
  // No room is left to leave: the menu comes back at once, and the room is forgotten.
  EXPECT_TRUE(t.StackNames(1).empty());
  EXPECT_EQ(t.Rooms(1)->ManualyCreatedRoom, "");
  EXPECT_TRUE(t.world(1).Find("Canvas/MainMenu")->ActiveInHierarchy());
  t.table().RunFrames(3);
  EXPECT_EQ(t.world(1).Find("Canvas/Connecting"), nullptr);
}

TEST(ComingBack, APhoneDroppedFromAFourPlayerPrivateMatchRejoinsFromTheMenuOnTheBoardTheOthersShow) {
  OnlineTable t(4);
  ASSERT_TRUE(t.ready);
  const std::string code = t.CreatePrivate(1, 4);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  for (int n = 2; n <= 4; ++n) ASSERT_TRUE(t.JoinPrivate(n, 4, code));
  ASSERT_TRUE(t.WaitAllRunning());
  const std::string room = t.Rooms(1)->ManualyCreatedRoom;
  int actor[5] = {};
  for (int n = 1; n <= 4; ++n) actor[n] = t.Client(n).LocalActor();
  t.PlaceEverywhere(actor[2], 1, 12);
  t.PlaceEverywhere(actor[3], 2, 20);
  t.PlaceEverywhere(actor[4], 3, 33);
  ASSERT_EQ(PlayTurns(t, {1, 2, 3, 4}, 3).size(), 3u);

  // Phone 3's connection drops: the match goes back to its menu, the room stays remembered.
  t.Client(3).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.world(3).Find("Canvas/Gameplay") == nullptr && t.Rooms(1)->LivePlayer == 1; }));
  EXPECT_EQ(t.Toasts(3).back(), "Disconnected from the Server");
  EXPECT_EQ(t.Rooms(3)->ManualyCreatedRoom, room);
  EXPECT_TRUE(InYard(t, 1, SeatOf(3, 1)));

  // On the menu the connection comes back (the friends entry asks for it), and the room is re-joined.
  if (t.world(3).Find("AdManager/HouseInterstitial")) {
    ASSERT_TRUE(t.phone(3).Press("AdManager/HouseInterstitial/Content/Close"));
  }
  ASSERT_TRUE(t.phone(3).Press("Canvas/MainMenu/PlayWithFriends")) << t.phone(3).LastError();
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(3).InRoom() && t.Rooms(3)->IsGameRunning; }));
  EXPECT_EQ(t.Client(3).CurrentRoom()->name, room);
  EXPECT_EQ(t.Client(3).LocalActor(), actor[3]);
  ASSERT_NE(t.world(3).Find("Canvas/Gameplay"), nullptr);
  ASSERT_TRUE(
      t.WaitReal([&] { return !t.Online(1)->IsPlayer3Left && !t.Online(2)->IsPlayer3Left && !t.Online(4)->IsPlayer3Left; }));
  EXPECT_TRUE(InYard(t, 3, Player::Player1));  // its own tokens went home when it left
  EXPECT_EQ(t.Rooms(3)->LivePlayer, 0);

  // From there on every phone shows the same board at every turn.
  for (int turn = 0; turn < 8; ++turn) {
    ASSERT_EQ(PlayTurns(t, {1, 2, 3, 4}, 1).size(), 1u) << "turn " << turn;
    const auto first = t.BoardByMember(1);
    for (int n = 2; n <= 4; ++n)
      EXPECT_EQ(t.BoardByMember(n), first) << "phone " << n << ", " << turn << " turns after the return";
    EXPECT_EQ(Owner(t, 3), Owner(t, 1));
  }
}

TEST(ComingBack, APhoneBackInATwoPlayerPrivateRoomFindsTheMatchDecidedAndLeavesItForGood) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  const std::string code = t.CreatePrivate(1, 2);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.JoinPrivate(2, 2, code));
  ASSERT_TRUE(t.WaitAllRunning());
  const int actor2 = t.Client(2).LocalActor();

  t.Client(2).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.ShowsResult(1) && t.world(2).Find("Canvas/Gameplay") == nullptr; }));
  EXPECT_EQ(t.ResultText(1), "YOU WIN");
  ASSERT_FALSE(t.Rooms(2)->ManualyCreatedRoom.empty());

  // Back on the menu the connection returns and the room is re-joined, but its match was decided
  // when this phone left: it leaves the room for good and forgets it.
  if (t.world(2).Find("AdManager/HouseInterstitial")) {
    ASSERT_TRUE(t.phone(2).Press("AdManager/HouseInterstitial/Content/Close"));
  }
  ASSERT_TRUE(t.phone(2).Press("Canvas/MainMenu/PlayWithFriends"));
  ASSERT_TRUE(t.WaitReal([&] { return t.Logged(2, "the two-player match was decided when this phone left"); }));
  ASSERT_TRUE(t.WaitReal([&] { return !t.Client(2).InRoom() && t.Client(1).Member(actor2) == nullptr; }));
  EXPECT_EQ(t.Rooms(2)->ManualyCreatedRoom, "");
  EXPECT_TRUE(t.StackNames(2).empty());
  EXPECT_TRUE(t.world(2).Find("Canvas/MainMenu")->ActiveInHierarchy());
  EXPECT_EQ(t.ResultText(1), "YOU WIN");  // the winner's screen stays as it was
  EXPECT_EQ(t.Rooms(1)->LivePlayer, 1);
}

}  // namespace
}  // namespace pondra::test
