#include <gtest/gtest.h>

#include "match_fixture.h"

namespace pondra::test {
namespace {

class Driver : public MatchFixture {
 protected:
  // Seat 1 rolls a value that moves nothing, so the turn passes to the computer at once.
  void PassToComputer() {
    ASSERT_TRUE(Roll(2));
    ASSERT_NE(game->PlayerTurn, Player::Player1);
  }
  // Runs until `done` holds; the game time when it first held.
  double TimeWhen(const std::function<bool()>& done, double maxSeconds = 20) {
    EXPECT_TRUE(f.RunUntil(done, maxSeconds));
    return f.world().Time();
  }
};

TEST_F(Driver, RollsTwoSecondsAfterItsTurnStartsAndMovesOneSecondLater) {
  StartMatch(&Gameplay::AndroidTwoPlayer);
  PassToComputer();
  double turnStart = f.world().Time();
  f.world().Random().QueueInt(6);
  f.world().Random().QueueInt(3);
  // The roll comes at turn start + 2.0 s: a six with every token in the yard.
  double rolled = TimeWhen([&] { return game->Dice1 == 6; });
  EXPECT_NEAR(rolled - turnStart, 2.0, f.FrameStep());
  // A computer roll shows no hints and moves nothing by itself; the choice comes 1.0 s later.
  EXPECT_EQ(board->Find("Board/MoveTokenParent")->ChildCount(), 0u);
  double moving = TimeWhen([&] { return game->IsDice1IsMovable; });
  EXPECT_NEAR(moving - rolled, 1.0, f.FrameStep());
  double released = TimeWhen([&] { return IndexOf(Player::Player3, 1) == 1; });
  EXPECT_NEAR(released - moving, 0.12, f.FrameStep());
  // The six gives another turn: the next roll is 2.0 s after the move ended.
  EXPECT_EQ(game->PlayerTurn, Player::Player3);
  double again = TimeWhen([&] { return game->Dice1 == 3; });
  EXPECT_NEAR(again - released, 2.0, f.FrameStep());
  double moved = TimeWhen([&] { return IndexOf(Player::Player3, 1) == 4; });
  EXPECT_NEAR(moved - again, 1.0 + 3 * 0.12, f.FrameStep());
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
}

TEST_F(Driver, ARollWithoutAMovePassesAtOnceAndTheNextComputerRollsTwoSecondsLater) {
  StartMatch(&Gameplay::AndroidFourPlayer);
  PassToComputer();
  f.world().Random().QueueInt(4);
  double first = TimeWhen([&] { return game->PlayerTurn == Player::Player3; });
  f.world().Random().QueueInt(5);
  double second = TimeWhen([&] { return game->PlayerTurn == Player::Player4; });
  EXPECT_NEAR(second - first, 2.0, f.FrameStep());
  // Nothing was ever moved, and no computer seat ever had its button or its tokens enabled.
  for (int k = 1; k < kSeatCount; ++k) {
    EXPECT_FALSE(DiceInteractable(static_cast<Player>(k)));
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(IndexOf(static_cast<Player>(k), t), 0);
  }
}

TEST_F(Driver, ASixReleasesFromTheYardBeforeAnyOtherTactic) {
  struct Case {
    const char* what;
    std::array<int, 4> own;  // Player3's tokens
    int opponentIndex;       // a Player1 token that Player3's token 1 captures with a six (0: none)
    int dice;
    int movedToken, movedTo;
  };
  const Case cases[] = {
      {"release beats a capture and a finish", {16, 0, 35, 41}, 2, 6, 2, 1},
      {"no yard token: capture next", {16, 41, 30, 41}, 2, 6, 1, 22},
      {"no capture: the safe landing", {17, 41, 30, 41}, 0, 6, 3, 36},
      {"otherwise the furthest token", {17, 41, 31, 41}, 0, 3, 3, 34},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(&Gameplay::AndroidTwoPlayer);
    PlaceSeat(Player::Player3, c.own);
    PassToComputer();
    if (c.opponentIndex) Place(Player::Player1, 1, c.opponentIndex);
    std::array<int, 4> before{};
    for (int t = 1; t <= 4; ++t) before[t - 1] = IndexOf(Player::Player3, t);
    f.world().Random().QueueInt(c.dice);
    f.RunSeconds(3.0 + 0.12 * c.dice + 0.05);
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(IndexOf(Player::Player3, t), t == c.movedToken ? c.movedTo : before[t - 1]) << t;
  }
}

TEST_F(Driver, ATurnStartStopsTheChoiceOfAnEarlierRoll) {
  StartMatch(&Gameplay::AndroidTwoPlayer);
  PassToComputer();
  f.world().Random().QueueInt(6);
  ASSERT_TRUE(f.RunUntil([&] { return game->Dice1 == 6; }, 3));
  ASSERT_TRUE(game->Runner.IsRunning());
  f.RunSeconds(0.5);
  game->SkipThosePlayerWhoWin();
  EXPECT_FALSE(game->Runner.IsRunning());
  f.RunSeconds(1.0);
  EXPECT_FALSE(game->IsDice1IsMovable);
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(IndexOf(Player::Player3, t), 0);
}

TEST_F(Driver, TwoSeatsAlternateAndNothingRollsForTheEmptySeats) {
  StartMatch(&Gameplay::AndroidTwoPlayer);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(game->PlayerTurn, Player::Player1);
    ASSERT_TRUE(Roll(1));
    EXPECT_EQ(game->PlayerTurn, Player::Player3);
    f.world().Random().QueueInt(2);
    f.RunSeconds(2.05);
  }
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
  EXPECT_EQ(Dice(Player::Player2)->image->picture, "dice_1");
  EXPECT_EQ(Dice(Player::Player4)->image->picture, "dice_1");
  EXPECT_EQ(Count(SoundsSinceLastCall(), "dice"), 6);
}

TEST_F(Driver, NoComputerRollOnceTheMatchIsDecided) {
  StartMatch(&Gameplay::AndroidTwoPlayer);
  UseMenuState(2, true);
  for (int t = 1; t <= 3; ++t) Finish(Player::Player1, t);
  Place(Player::Player1, 4, 40);
  ASSERT_TRUE(Roll(1));
  f.RunSeconds(1);
  ASSERT_TRUE(game->IsGameOver);
  EXPECT_TRUE(game->IsPlayer1Win);
  SoundsSinceLastCall();
  f.RunSeconds(10);
  EXPECT_EQ(game->Dice1, 0);
  EXPECT_EQ(Count(SoundsSinceLastCall(), "dice"), 0);
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(IndexOf(Player::Player3, t), 0);
  EXPECT_FALSE(DiceInteractable(Player::Player1));
}

}  // namespace
}  // namespace pondra::test
