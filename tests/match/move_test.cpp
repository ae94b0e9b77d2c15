#include <gtest/gtest.h>

#include "match_fixture.h"

namespace pondra::test {
namespace {

class Moving : public MatchFixture {
 protected:
  void SetUp() override { StartMatch(&Gameplay::LocalFourPlayer); }
  struct At {
    Player seat;
    int token, index;
  };
  void PlaceAll(std::initializer_list<At> tokens) {
    for (auto& t : tokens) Place(t.seat, t.token, t.index);
  }
};

TEST_F(Moving, CaptureQueryFollowsTheTable) {
  struct Case {
    const char* what;
    Player mover;
    int landing;
    std::vector<At> others;
    std::vector<At> captured;
  };
  using P = Player;
  const Case cases[] = {
      {"one of each seat",
       P::Player1,
       22,
       {{P::Player2, 1, 12}, {P::Player3, 1, 2}, {P::Player4, 1, 32}},
       {{P::Player2, 1, 12}, {P::Player3, 1, 2}, {P::Player4, 1, 32}}},
      {"home column is out of reach", P::Player1, 27, {{P::Player2, 1, 17}, {P::Player4, 1, 37}}, {{P::Player2, 1, 17}}},
      {"two of one seat and one of another",
       P::Player1,
       14,
       {{P::Player2, 1, 4}, {P::Player2, 3, 4}, {P::Player3, 2, 34}, {P::Player4, 1, 5}},
       {{P::Player2, 1, 4}, {P::Player2, 3, 4}, {P::Player3, 2, 34}}},
      {"safe square", P::Player1, 11, {{P::Player2, 1, 1}, {P::Player3, 1, 31}}, {}},
      {"landing in the home column", P::Player1, 38, {{P::Player2, 1, 28}}, {}},
      {"seat 3 looks at 2, 1 then 4",
       P::Player3,
       13,
       {{P::Player4, 1, 3}, {P::Player1, 2, 33}, {P::Player2, 4, 23}},
       {{P::Player2, 4, 23}, {P::Player1, 2, 33}, {P::Player4, 1, 3}}},
      {"seat 4 wraps round",
       P::Player4,
       2,
       {{P::Player1, 1, 32}, {P::Player2, 1, 22}, {P::Player3, 1, 12}},
       {{P::Player2, 1, 22}, {P::Player3, 1, 12}, {P::Player1, 1, 32}}},
      {"own tokens are never captured", P::Player2, 7, {{P::Player2, 2, 7}}, {}},
      {"yard tokens are never captured", P::Player2, 7, {{P::Player1, 1, 0}}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(&Gameplay::LocalFourPlayer);
    for (auto& o : c.others) Place(o.seat, o.token, o.index);
    std::vector<Node*> want;
    for (auto& v : c.captured) want.push_back(Token(v.seat, v.token));
    EXPECT_EQ(game->IsGoingToKilled(c.mover, c.landing), want);
  }
  // The per-seat names ask the same question.
  StartMatch(&Gameplay::LocalFourPlayer);
  Place(Player::Player1, 1, 2);
  EXPECT_EQ(game->Player4IsGoingToKilled(12), std::vector<Node*>{Token(Player::Player1, 1)});
  EXPECT_EQ(game->Player3IsGoingToKilled(22), std::vector<Node*>{Token(Player::Player1, 1)});
  EXPECT_EQ(game->Player2IsGoingToKilled(32), std::vector<Node*>{Token(Player::Player1, 1)});
  EXPECT_TRUE(game->Player1IsGoingToKilled(2).empty());
}

TEST_F(Moving, LandingCapturesEveryOpponentThereAndGivesOneMoreRoll) {
  PlaceAll({{Player::Player1, 1, 12}, {Player::Player2, 1, 4}, {Player::Player2, 2, 4}, {Player::Player3, 1, 34}});
  Vec3 yard21 = Board().Player2DefaultPosition[0];
  ASSERT_TRUE(Roll(2));
  f.RunSeconds(0.5 + 2 * 0.12 + 0.01);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 14);
  for (auto [seat, t] : {std::pair{Player::Player2, 1}, {Player::Player2, 2}, {Player::Player3, 1}})
    EXPECT_EQ(IndexOf(seat, t), 0);
  EXPECT_EQ(Count(SoundsSinceLastCall(), "kill"), 3);
  // The captured tokens glide home in 0.4 s; the mover, now alone, stands on the plain point.
  EXPECT_NE(PositionOf(Player::Player2, 1), yard21);
  f.RunSeconds(0.4);
  EXPECT_EQ(PositionOf(Player::Player2, 1), yard21);
  EXPECT_EQ(PositionOf(Player::Player1, 1), Square(Player::Player1, 14));
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
  // Exactly one extra roll: a plain roll now passes the turn.
  ASSERT_TRUE(Roll(1));
  f.RunSeconds(1);
  EXPECT_EQ(game->PlayerTurn, Player::Player2);
}

TEST_F(Moving, ASixThatCapturesGivesOneExtraRollNotTwo) {
  PlaceAll({{Player::Player1, 1, 8}, {Player::Player2, 1, 4}});
  // With these three home, token 1 is the only candidate for the six. Tokens left in the yard
  // could also use it, and the game would wait for a tap.
  for (int t = 2; t <= 4; ++t) Finish(Player::Player1, t);
  ASSERT_TRUE(Roll(6));
  f.RunSeconds(0.5 + 6 * 0.12 + 0.01);
  ASSERT_EQ(IndexOf(Player::Player2, 1), 0);
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
  // The six and the capture must not add up: the flag is already used, so the 2 that follows (14
  // to 16) passes the turn.
  EXPECT_FALSE(game->NoTurnChange);
  ASSERT_TRUE(Roll(2));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 16);
  EXPECT_EQ(game->PlayerTurn, Player::Player2);
}

TEST_F(Moving, NoCaptureOnSafeSquaresWhenPassingOverOrOnRelease) {
  struct Case {
    const char* what;
    int from, dice;
    At opponent;
  };
  const Case cases[] = {
      {"lands on a safe square", 5, 6, {Player::Player2, 1, 1}},  // index 11 = Player2's start
      {"passes over", 10, 4, {Player::Player2, 1, 2}},            // over index 12, lands on 14
      {"released onto a held start square", 0, 6, {Player::Player4, 1, 11}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(&Gameplay::LocalFourPlayer);
    for (int t = 2; t <= 4; ++t) Finish(Player::Player1, t);
    Place(Player::Player1, 1, c.from);
    Place(c.opponent.seat, c.opponent.token, c.opponent.index);
    ASSERT_TRUE(Roll(c.dice));
    f.RunSeconds(2);
    EXPECT_EQ(IndexOf(c.opponent.seat, c.opponent.token), c.opponent.index);
    EXPECT_EQ(Count(SoundsSinceLastCall(), "kill"), 0);
  }
}

TEST_F(Moving, TheTokenWalksSquareBySquareWithAStepSoundEach) {
  for (int t = 2; t <= 4; ++t) Finish(Player::Player1, t);
  Place(Player::Player1, 1, 3);
  ASSERT_TRUE(Roll(4));
  // Drops the sounds of the roll, so the final count covers the walk alone.
  SoundsSinceLastCall();
  f.RunSeconds(0.5);  // the automatic move starts now
  for (int step = 1; step <= 4; ++step) {
    f.RunSeconds(0.12);
    EXPECT_EQ(PositionOf(Player::Player1, 1), Square(Player::Player1, 3 + step)) << step;
    // The index changes only once, at the end.
    EXPECT_EQ(IndexOf(Player::Player1, 1), step < 4 ? 3 : 7);
  }
  // A walk gives one step sound more than it has squares, here five for four.
  EXPECT_EQ(Count(SoundsSinceLastCall(), "step"), 5);
}

TEST_F(Moving, TheMoveThatDecidesTheMatchIsFollowedByNoTurnSound) {
  StartMatch(&Gameplay::AndroidTwoPlayer);
  UseMenuState(2, true);
  for (int t = 1; t <= 3; ++t) Finish(Player::Player1, t);
  // The last token needs exactly a 1 to get from 40 to the centre at 41, which completes seat 1
  // and ends this two-seat match.
  Place(Player::Player1, 4, 40);
  SoundsSinceLastCall();
  ASSERT_TRUE(Roll(1));
  f.RunSeconds(1);
  ASSERT_TRUE(game->IsGameOver);
  // The move ends with a turn start for the same seat, but the result screen has the word.
  std::vector<std::string> sounds = SoundsSinceLastCall();
  EXPECT_EQ(Count(sounds, "arrive"), 1);
  EXPECT_GE(Count(sounds, "cheer"), 1);
  EXPECT_EQ(Count(sounds, "turn"), 0);
}

TEST_F(Moving, BringingTokensHomeCountsThemAndSkipsACompletedSeat) {
  UseMenuState(4, false);
  for (int t = 1; t <= 4; ++t) Place(Player::Player1, t, 40);
  for (int t = 1; t <= 4; ++t) {
    // Bringing a token home keeps the turn, so seat 1 rolls on every pass of this loop.
    ASSERT_EQ(game->PlayerTurn, Player::Player1);
    ASSERT_TRUE(Roll(1));
    // Several candidates wait for a tap, while the last token left walks by itself.
    if (game->MovableKookari.size() > 1) {
      ASSERT_TRUE(Tap(Player::Player1, TokenNumber(game->MovableKookari.front()->Name())));
    }
    f.RunSeconds(1);
    // Stacked tokens of one seat share their index, so whichever the tap reached goes home.
    int home = 0;
    // A token counts as home when it has index 41 and its node is switched off as well.
    for (int u = 1; u <= 4; ++u) home += IndexOf(Player::Player1, u) == 41 && !Token(Player::Player1, u)->ActiveSelf();
    EXPECT_EQ(home, t);
    EXPECT_EQ(board->Find("Content/WinCount/Player1/Text")->text->text, std::to_string(t));
    EXPECT_EQ(Count(SoundsSinceLastCall(), "arrive"), 1);
  }
  // The fourth token completes the seat: the match goes on and its turn start skips seat 1.
  EXPECT_TRUE(game->IsPlayer1Win);
  EXPECT_FALSE(game->IsGameOver);
  EXPECT_EQ(game->PlayerTurn, Player::Player2);
  // A 3 moves nothing out of the yard, so each roll passes the turn at once, and after seat 4 it
  // goes to seat 2 because seat 1 is finished.
  for (Player next : {Player::Player3, Player::Player4, Player::Player2}) {
    ASSERT_TRUE(Roll(3));
    EXPECT_EQ(game->PlayerTurn, next);
  }
}

// Faults the rules would otherwise have: a turn search with every seat out, a negative index
// from a caller, a walk past the centre.
TEST_F(Moving, ImpossibleStatesAreRefusedRatherThanHangingOrReadingPastThePath) {
  // IsPlayerWin gives access to the seat's own flag, so it can be assigned here and cleared again
  // below.
  for (int k = 0; k < kSeatCount; ++k) game->IsPlayerWin(static_cast<Player>(k)) = true;
  game->PlayerTurn = Player::Player3;
  game->SkipThosePlayerWhoWin();  // returns: no seat is left to take the turn
  EXPECT_EQ(game->PlayerTurn, Player::Player3);
  for (int k = 0; k < kSeatCount; ++k) game->IsPlayerWin(static_cast<Player>(k)) = false;

  game->PlayerTurn = Player::Player1;
  game->Dice1 = 6;
  EXPECT_EQ(game->HowManyDiceMovable(-1), 0);
  EXPECT_FALSE(game->IsDice1IsMovable);

  Place(Player::Player1, 1, 40);
  game->Dice1 = 5;
  // Accepts the move by hand, because the usual check would refuse 40 + 5 = 45, beyond the centre
  // at 41. MoveKookari has to catch it on its own.
  game->IsDice1IsMovable = true;
  game->StartRoutine(game->MoveKookari(Token(Player::Player1, 1), 40, 0));
  // No time has run since the routine was started, so the refusal comes before its first wait.
  EXPECT_TRUE(f.world().HasLogLine("cannot move token"));
  EXPECT_EQ(IndexOf(Player::Player1, 1), 40);
  EXPECT_FALSE(game->IsDice1IsMovable);
  EXPECT_EQ(game->PlayerTurn, Player::Player2);  // given up as a roll without a move
}

TEST_F(Moving, AMoveWithNothingAcceptedDoesNothing) {
  Place(Player::Player1, 1, 5);
  game->Dice1 = 3;
  game->StartRoutine(game->MoveKookari(Token(Player::Player1, 1), 5, 0));
  // Ample time for three squares, so an unchanged index means that no walk began: a die value
  // alone is not enough without the accepted flag.
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 5);
  EXPECT_FALSE(game->IsDice1IsMovable);
}

}  // namespace
}  // namespace pondra::test
