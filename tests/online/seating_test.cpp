// Seating a room whose members are not all there when it fills (a friend who quit and keeps an
// inactive seat, a member who leaves while the numbers go round, a phone that is paused), and
// members who go inactive during the match: phones of this process and a bare room client, over
// a real server on loopback, in game time.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "online/online_timer.h"
#include "online/turn_extensions.h"
#include "online/turn_manager.h"
#include "online/turn_payloads.h"
#include "online_table.h"
#include "room_player.h"

namespace pondra::test {
namespace {

Player SeatOf(int number, int local) { return static_cast<Player>(((number - local) % 4 + 4) % 4); }

// Phones of this process and one bare room client, which ends each turn that begins below
// `endTurnsBelow` (its own turns run out on the phones).
class SeatingWithPeer : public ::testing::Test {
 protected:
  void Pump() {
    loop.PollFor(std::chrono::milliseconds(0));
    const auto props = peer.All("room_props");
    for (; seenProps < props.size(); ++seenProps)
      if (const std::int32_t* turn = net::Find<std::int32_t>(props[seenProps].table, "Turn"); turn && *turn < endTurnsBelow)
        EndTurn(*turn);
  }
  void EndTurn(std::int32_t turn) {
    peer.client().RaiseEvent(turn_event::kFinished, net::Table{{"turn", turn}, {"move", nullptr}}, true);
  }
  // Plays the phones' own seats (and the peer's part) until `done` or `seconds` of game time.
  bool Run(const std::vector<int>& phones, const std::function<bool()>& done, double seconds) {
    return t.table().RunUntil(
        [&] {
          Pump();
          bool pressed = false;
          for (int n : phones) pressed = t.PlayOwnSeat(n) || pressed;
          if (!pressed) t.table().RunFrames(1);
          return done();
        },
        seconds);
  }
  // Waits for what the network does in real time while the phones play their own seats.
  bool RunReal(const std::function<bool()>& done) {
    return t.WaitReal([&] {
      Pump();
      for (int n = 1; n <= t.Count(); ++n) t.PlayOwnSeat(n);
      return done();
    });
  }
  // The owners of the next `turns` turns begun on the first of `phones`, playing `phones`.
  std::vector<int> Owners(const std::vector<int>& phones, std::size_t turns) {
    std::vector<int> owners;
    int last = t.Turn(phones.front());
    Run(
        phones,
        [&] {
          if (t.Turn(phones.front()) != last) {
            last = t.Turn(phones.front());
            owners.push_back(t.TurnOwner(phones.front()));
          }
          return owners.size() >= turns;
        },
        60.0 * static_cast<double>(turns));
    EXPECT_EQ(owners.size(), turns) << "the turns stopped";
    return owners;
  }
  ::testing::AssertionResult AllSeeNumberLeft(const std::vector<int>& phones, int number) {
    for (int n : phones) {
      if (!t.Online(n)) return ::testing::AssertionFailure() << "phone " << n << " has no online board";
      if (!*t.Online(n)->PlayerLeftFlag(number))
        return ::testing::AssertionFailure() << "phone " << n << ": number " << number << " is not marked away";
      const std::string label = t.SeatLabel(n, SeatOf(number, t.LocalNumber(n)));
      if (label != "Left")
        return ::testing::AssertionFailure() << "phone " << n << ": number " << number << "'s label reads '" << label << "'";
    }
    return ::testing::AssertionSuccess();
  }

  OnlineTable t{3};
  net::NetLoop loop;
  testing::RoomPlayer peer{loop, "peer"};
  std::size_t seenProps = 0;
  std::int32_t endTurnsBelow = std::numeric_limits<std::int32_t>::max();
};

TEST_F(SeatingWithPeer, APrivateRoomThatFillsWhileAFriendWhoQuitKeepsItsSeatStartsWithoutThatFriend) {
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  const std::string code = t.CreatePrivate(1, 4);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.JoinPrivate(2, 4, code));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(2).InRoom(); }));
  // The friend joins and quits: its seat stays, inactive, for the room's minute.
  ASSERT_TRUE(peer.Join(code + "4"));
  const int friendActor = peer.client().LocalActor();
  ASSERT_TRUE(peer.client().LeaveRoom(true));
  ASSERT_TRUE(peer.WaitFor("left"));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).Member(friendActor) && t.Client(1).Member(friendActor)->inactive; }));
  ASSERT_TRUE(t.JoinPrivate(3, 4, code));  // the fourth seat: the room is full

  ASSERT_TRUE(t.WaitAllRunning(30)) << "the match never started";
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    EXPECT_FALSE(t.Logged(n, "the match cannot start"));
    EXPECT_TRUE(t.Rooms(n)->IsGameRunning);
    EXPECT_EQ(t.Rooms(n)->LivePlayer, 1);
    const auto stack = t.StackNames(n);
    EXPECT_EQ(std::count(stack.begin(), stack.end(), "RoomCode"), 0);  // the code window went
  }
  EXPECT_EQ((std::vector<int>{t.LocalNumber(1), t.LocalNumber(2), t.LocalNumber(3)}), (std::vector<int>{1, 2, 4}));
  EXPECT_TRUE(AllSeeNumberLeft({1, 2, 3}, 3));
  // The friend's seat never gets a turn.
  for (int owner : Owners({1, 2, 3}, 6)) EXPECT_NE(owner, 3);
  EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(2));
  EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(3));
}

TEST_F(SeatingWithPeer, ACreatorWhoLeavesAsTheRoomFillsLeavesTheFirstTurnToNumberTwo) {
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  net::RoomOptions options;
  options.max_players = 4;
  options.visible = false;
  options.player_ttl_ms = 60000;
  options.empty_room_ttl_ms = 60000;
  ASSERT_TRUE(peer.Create("31415924", options));  // actor 1, the master
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(t.JoinPrivate(n, 4, "3141592"));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom() && t.Client(2).InRoom() && t.Client(3).InRoom(); }));
  ASSERT_TRUE(peer.client().LeaveRoom(true));  // before it numbered itself
  ASSERT_TRUE(peer.WaitFor("left"));

  ASSERT_TRUE(t.WaitAllRunning(30)) << "the match never started";
  EXPECT_TRUE(AllSeeNumberLeft({1, 2, 3}, 1));
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    EXPECT_EQ(t.Turn(n), 1);
    EXPECT_EQ(t.TurnOwner(n), 2);  // number 1 is away: its seat is skipped from the first turn
  }
  EXPECT_TRUE(t.Client(1).IsMasterClient());  // the lowest actor present raises the turns
  for (int owner : Owners({1, 2, 3}, 4)) EXPECT_NE(owner, 1);
}

TEST_F(SeatingWithPeer, AMemberGoneBeforeTheFirstTurnIsSkippedAndMarkedLeftAndTheLastPhoneStillWins) {
  // A random room: phones 1 and 2, the peer, then phone 3 fills it; the peer quits "Waiting"
  // while the numbers go round, and is gone a second later.
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(t.StartRandom(n, 4));
    ASSERT_TRUE(t.WaitReal([&] { return t.Client(n).InRoom(); }));
  }
  ASSERT_TRUE(peer.JoinRandom(4));
  const int peerActor = peer.client().LocalActor();
  ASSERT_TRUE(t.StartRandom(3, 4));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(3).InRoom(); }));
  ASSERT_TRUE(peer.client().LeaveRoom(true));
  ASSERT_TRUE(peer.WaitFor("left"));

  ASSERT_TRUE(t.WaitAllRunning(30)) << "the match never started";
  // The service removes the peer after its second of the wall clock; the phones' frames are
  // paced meanwhile, or game time would run through the whole match in that second.
  ASSERT_TRUE(t.PlayOnAtWallClockUntil({1, 2, 3}, [&] {
    return !t.Client(1).Member(peerActor) && !t.Client(2).Member(peerActor) && !t.Client(3).Member(peerActor);
  }));
  EXPECT_EQ((std::vector<int>{t.LocalNumber(1), t.LocalNumber(2), t.LocalNumber(3)}), (std::vector<int>{1, 2, 4}));
  EXPECT_TRUE(AllSeeNumberLeft({1, 2, 3}, 3));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(t.Rooms(n)->LivePlayer, 1) << "phone " << n;  // counted once, removal included
  for (int owner : Owners({1, 2, 3}, 4)) EXPECT_NE(owner, 3);

  // The two other phones go: every opponent has left phone 1.
  t.Client(2).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.Rooms(1)->LivePlayer == 2; }));
  EXPECT_FALSE(t.HasResult(1));
  t.Client(3).Disconnect();
  ASSERT_TRUE(t.WaitReal([&] { return t.ShowsResult(1); }));
  EXPECT_EQ(t.ResultText(1), "YOU WIN");
  EXPECT_EQ(t.Rooms(1)->LivePlayer, 3);
}

TEST_F(SeatingWithPeer, AMemberWhoGoesInactiveInAPrivateRoomHoldsNoTurnBackAndItsRejoinStillWorks) {
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  const std::string code = t.CreatePrivate(1, 4);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(t.JoinPrivate(2, 4, code));
  ASSERT_TRUE(t.JoinPrivate(3, 4, code));
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(2).InRoom() && t.Client(3).InRoom(); }));
  ASSERT_TRUE(peer.Join(code + "4"));
  peer.client().SetLocalPlayerProperties({{"PlayerNumber", 4}});
  endTurnsBelow = 3;
  ASSERT_TRUE(Run(
      {1, 2, 3}, [&] { return t.Turn(1) >= 3 && t.Turn(2) >= 3 && t.Turn(3) >= 3; }, 60));
  const int peerActor = peer.client().LocalActor();

  // The peer drops in turn 3, which it has not ended; the room keeps its seat for a minute.
  peer.client().Disconnect();
  ASSERT_TRUE(RunReal([&] { return t.Rooms(1)->LivePlayer == 1 && t.Rooms(2)->LivePlayer == 1 && t.Rooms(3)->LivePlayer == 1; }));
  ASSERT_TRUE(t.Client(1).Member(peerActor) && t.Client(1).Member(peerActor)->inactive);
  const int turn = t.Turn(1);
  const double departedAt = t.world(1).Time();
  // The next turn begins within the turn clock and its pause, on every phone.
  ASSERT_TRUE(Run(
      {1, 2, 3}, [&] { return t.Turn(1) > turn && t.Turn(2) > turn && t.Turn(3) > turn; }, 16.5))
      << "turn " << turn << " still waits for the inactive member";
  EXPECT_LE(t.world(1).Time() - departedAt, 16.5);
  EXPECT_TRUE(t.Client(1).Member(peerActor) != nullptr);  // its seat is still kept
  for (int owner : Owners({1, 2, 3}, 3)) EXPECT_NE(owner, 4);

  // Back within the time-to-live: the same seat, and number 4 owns a turn again.
  ASSERT_TRUE(peer.Connect(t.RoomsUrl()));
  ASSERT_TRUE(peer.Rejoin(code + "4"));
  EXPECT_EQ(peer.client().LocalActor(), peerActor);
  seenProps = peer.All("room_props").size();
  endTurnsBelow = std::numeric_limits<std::int32_t>::max();
  ASSERT_TRUE(RunReal([&] { return !t.Online(1)->IsPlayer4Left && !t.Online(2)->IsPlayer4Left && !t.Online(3)->IsPlayer4Left; }));
  EndTurn(t.Turn(1));  // the turn it came back into
  ASSERT_TRUE(Run(
      {1, 2, 3}, [&] { return t.TurnOwner(1) == 4; }, 240));
  EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(2));
  EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(3));
}

// The creator of a two-player room is the bare client; its phone is paused (suspended, a
// background tab) while the friend joins, so its number comes late.
TEST(SeatingAPausedCreator, TheJoinerWaitsSaysWhyAndPlaysOnceTheNumberComesWithEveryRollOfItsDieApplied) {
  OnlineTable t(1);
  ASSERT_TRUE(t.ready);
  net::NetLoop loop;
  testing::RoomPlayer creator{loop, "creator"};
  ASSERT_TRUE(creator.Connect(t.RoomsUrl()));
  net::RoomOptions options;
  options.max_players = 2;
  options.visible = false;
  options.player_ttl_ms = 60000;
  options.empty_room_ttl_ms = 60000;
  ASSERT_TRUE(creator.Create("47110812", options));
  auto wait = [&](const std::function<bool()>& done) {
    return t.WaitReal([&] {
      loop.PollFor(std::chrono::milliseconds(0));
      return done();
    });
  };
  ASSERT_TRUE(t.JoinPrivate(1, 2, "4711081"));
  ASSERT_TRUE(wait([&] { return t.Client(1).InRoom() && t.LocalNumber(1) == 2; }));

  t.table().RunSeconds(14);  // the creator's phone is paused
  EXPECT_FALSE(t.Logged(1, "the match cannot start"));
  EXPECT_TRUE(t.Logged(1, "waiting for the PlayerNumber of actor 1"));
  const auto toasts = t.Toasts(1);
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Waiting for the other players"), toasts.end());
  EXPECT_FALSE(t.Rooms(1)->IsGameRunning);

  // It resumes: its number, then the first turn, its own.
  creator.client().SetLocalPlayerProperties({{"PlayerNumber", 1}});
  creator.client().Ping();
  ASSERT_TRUE(creator.WaitFor("pong"));
  ASSERT_TRUE(wait([&] { return t.Rooms(1)->IsGameRunning; }));
  TurnExtensions::SetTurn(t.world(1), creator.client(), 1, true);
  ASSERT_TRUE(wait([&] { return t.Turn(1) == 1; }));
  creator.client().RaiseEvent(turn_event::kDice, net::Table{{"turn", 1}, {"move", DiceValue{3}.Serialize()}}, true);
  ASSERT_TRUE(wait([&] { return t.Turns(1)->RollsApplied() == 1; })) << "the creator's roll was dropped";
  // A three moves nothing from the yard: the joiner's phone ends the turn; the creator too, and
  // begins the joiner's turn.
  auto finishedSent = [&] {
    for (auto& r : creator.All("event"))
      if (r.code == turn_event::kFinished) return true;
    return false;
  };
  ASSERT_TRUE(wait([&] { return finishedSent(); }));
  creator.client().RaiseEvent(turn_event::kFinished, net::Table{{"turn", 1}, {"move", nullptr}}, true);
  TurnExtensions::SetTurn(t.world(1), creator.client(), 2, true);
  ASSERT_TRUE(wait([&] { return t.Turn(1) == 2; }));

  // The joiner's die: each press is one roll that its board plays; a die that would drop the
  // roll cannot be pressed again.
  const std::string die = t.On(1, [] { return OnlineGamePlay::Instance()->Dices[0]->Path(); });
  ASSERT_TRUE(t.phone(1).Press(die)) << t.phone(1).LastError();
  t.phone(1).Press(die);
  t.phone(1).Press(die);
  ASSERT_TRUE(wait([&] { return t.Turns(1)->RollsApplied() >= 2; }));
  t.table().RunFrames(5);
  loop.PollFor(std::chrono::milliseconds(50));
  int rolls = 0;
  for (auto& r : creator.All("event")) rolls += r.code == turn_event::kDice;
  EXPECT_EQ(rolls, static_cast<int>(t.Turns(1)->RollsApplied()) - 1);
}

// A friend joins a two-player room and leaves it before the numbers have gone round; the next
// friend who comes is actor 3. The two phones still take turns, and each die is tappable exactly
// when its roll is played.
TEST(SeatingTwoPlayers, AFriendWhoLeftBeforeTheStartMakesRoomForTheNextAndTheTwoPhonesTakeTurns) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  net::NetLoop loop;
  testing::RoomPlayer early{loop, "early"};
  ASSERT_TRUE(early.Connect(t.RoomsUrl()));
  const std::string code = t.CreatePrivate(1, 2);
  ASSERT_TRUE(t.WaitReal([&] { return t.Client(1).InRoom(); }));
  ASSERT_TRUE(early.Join(code + "2"));
  ASSERT_TRUE(early.client().LeaveRoom(false));
  ASSERT_TRUE(early.WaitFor("left"));
  ASSERT_TRUE(t.WaitReal([&] { return t.Logged(1, "the room is not full any more: waiting for players again"); }));
  EXPECT_EQ(t.Turn(1), 0);
  EXPECT_NE(t.world(1).Find("Canvas/RoomCode"), nullptr);          // still showing the code to pass on
  ASSERT_TRUE(t.WaitReal([&] { return t.LocalNumber(1) == 0; }));  // numbered afresh when the room fills again

  ASSERT_TRUE(t.JoinPrivate(2, 2, code));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_EQ(t.Client(2).LocalActor(), 3);
  auto dieTappable = [&](int n) {
    return t.On(n, [] {
      Node* die = OnlineGamePlay::Instance()->Dices[0].Get();
      return die && die->button && die->button->interactable;
    });
  };
  std::set<int> ownTurnsOf2;
  int last = 0;
  ASSERT_TRUE(t.table().RunUntil(
      [&] {
        if (t.Turn(1) != last && t.Turn(2) == t.Turn(1)) {
          last = t.Turn(1);
          // Odd turns are phone 1's, even ones phone 2's, on both phones.
          const bool oneToMove = last % 2 == 1;
          EXPECT_EQ(dieTappable(1), oneToMove) << "turn " << last;
          EXPECT_EQ(dieTappable(2), !oneToMove) << "turn " << last;
          EXPECT_EQ(t.Rules(1)->PlayerTurn, oneToMove ? Player::Player1 : Player::Player3) << "turn " << last;
          EXPECT_EQ(t.Rules(2)->PlayerTurn, oneToMove ? Player::Player3 : Player::Player1) << "turn " << last;
          if (!oneToMove) ownTurnsOf2.insert(last);
          EXPECT_EQ(t.BoardByMember(1), t.BoardByMember(2)) << "turn " << last;
        }
        if (!t.PlayOwnSeat(1) && !t.PlayOwnSeat(2)) t.table().RunFrames(1);
        return t.Turn(1) >= 9;
      },
      600));
  EXPECT_EQ(ownTurnsOf2.size(), 4u);
  EXPECT_FALSE(t.Logged(1, "dropped"));
  EXPECT_FALSE(t.Logged(2, "dropped"));
  EXPECT_EQ(t.On(2, [] { return OnlineTimer::Instance()->TimeOutCount(Player::Player1); }), 0);  // it rolled each of its turns
}

}  // namespace
}  // namespace pondra::test
