#include <gtest/gtest.h>

#include <map>

#include "match_fixture.h"

namespace pondra::test {
namespace {

class Rolling : public MatchFixture {
 protected:
  void SetUp() override { StartMatch(&Gameplay::LocalTwoPlayer); }
  // Seat 1 with one token at `index` and the other three already home.
  void OnlyToken(int index) {
    for (int t = 2; t <= 4; ++t) Finish(Player::Player1, t);
    Place(Player::Player1, 1, index);
  }
};

TEST_F(Rolling, MovabilityAtTheBoundaries) {
  struct Case {
    int index, dice;
    bool movable;
  };
  const Case cases[] = {{0, 6, true},   {0, 5, false}, {1, 6, true},   {35, 6, true}, {36, 5, true},
                        {36, 6, false}, {40, 1, true}, {40, 2, false}, {41, 1, false}};
  for (auto& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index) + " dice " + std::to_string(c.dice));
    OnlyToken(0);
    SetKookariIndex(Token(Player::Player1, 1), c.index);
    game->Dice1 = c.dice;
    EXPECT_EQ(game->IsPlayerHasPossibleDice(c.dice), c.movable);
    game->MovableKookari.clear();
    game->NoOfKookariMovable(c.dice);
    EXPECT_EQ(game->MovableKookari.size(), c.movable ? 1u : 0u);
    EXPECT_EQ(game->HowManyDiceMovable(c.index), c.movable ? 1 : 0);
    EXPECT_EQ(game->IsDice1IsMovable, c.movable);
    game->ResetDicesValue();
  }
}

TEST_F(Rolling, ASixWithEveryTokenInTheYardHintsAllFourAndWaitsForATap) {
  ASSERT_TRUE(Roll(6));
  EXPECT_EQ(game->MovableKookari.size(), 4u);
  EXPECT_EQ(board->Find("Board/MoveTokenParent")->ChildCount(), 4u);
  EXPECT_TRUE(game->NoTurnChange);
  EXPECT_FALSE(DiceInteractable(Player::Player1));
  f.RunSeconds(2);
  for (int t = 1; t <= 4; ++t) EXPECT_EQ(IndexOf(Player::Player1, t), 0);
  EXPECT_FALSE(game->IsDice1IsMovable);
  ASSERT_TRUE(Tap(Player::Player1, 3));
  EXPECT_TRUE(game->IsDice1IsMovable);
  f.RunSeconds(0.2);
  EXPECT_EQ(IndexOf(Player::Player1, 3), 1);
  EXPECT_EQ(PositionOf(Player::Player1, 3), Square(Player::Player1, 1));
  // The six gives the same seat another roll.
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
  EXPECT_TRUE(DiceInteractable(Player::Player1));
  EXPECT_EQ(game->Dice1, 0);
}

TEST_F(Rolling, TheOnlyCandidateMovesByItselfHalfASecondAfterTheRoll) {
  struct Case {
    int index, dice, after;
    double doneAt;  // seconds after the roll
  };
  // A release takes one square whatever the six; an advance of d squares takes d x 0.12 s.
  const Case cases[] = {{0, 6, 1, 0.5 + 0.12}, {5, 3, 8, 0.5 + 3 * 0.12}, {36, 5, 41, 0.5 + 5 * 0.12}};
  for (auto& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index));
    StartMatch(&Gameplay::LocalTwoPlayer);
    OnlyToken(c.index);
    ASSERT_TRUE(Roll(c.dice));
    EXPECT_TRUE(game->IsDice1IsMovable);  // accepted at once, before the wait
    EXPECT_EQ(board->Find("Board/MoveTokenParent")->ChildCount(), 0u);
    f.RunSeconds(c.doneAt - 0.01);
    EXPECT_EQ(IndexOf(Player::Player1, 1), c.index);
    f.RunSeconds(0.02);
    EXPECT_EQ(IndexOf(Player::Player1, 1), c.after);
  }
}

TEST_F(Rolling, TapsDuringTheDelayAndTheWalkStartNoSecondMove) {
  Place(Player::Player1, 1, 3);
  Place(Player::Player1, 2, 10);
  ASSERT_TRUE(Roll(4));
  ASSERT_EQ(game->MovableKookari.size(), 2u);
  SoundsSinceLastCall();
  ASSERT_TRUE(Tap(Player::Player1, 1));
  for (int i = 0; i < 5; ++i) {
    f.RunSeconds(0.1);
    ASSERT_TRUE(Tap(Player::Player1, 2));
    ASSERT_TRUE(Tap(Player::Player1, 1));
  }
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 7);
  EXPECT_EQ(IndexOf(Player::Player1, 2), 10);
  EXPECT_EQ(PositionOf(Player::Player1, 2), Square(Player::Player1, 10));
  EXPECT_EQ(Count(SoundsSinceLastCall(), "step"), 5);  // one walk of four squares
  EXPECT_EQ(game->PlayerTurn, Player::Player3);
  // And the seat that is not to move cannot tap its way in either.
  ASSERT_TRUE(Tap(Player::Player1, 2));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 2), 10);
  EXPECT_FALSE(game->IsDice1IsMovable);
}

TEST_F(Rolling, RollsWithoutAMovePassTheTurnExceptAfterASix) {
  ASSERT_TRUE(Roll(5));  // all in the yard
  EXPECT_EQ(game->PlayerTurn, Player::Player3);
  EXPECT_FALSE(DiceInteractable(Player::Player1));
  EXPECT_TRUE(DiceInteractable(Player::Player3));
  ASSERT_TRUE(Roll(2));
  // A six with every unfinished token too close to the centre: the same seat rolls again.
  for (int t = 1; t <= 4; ++t) Place(Player::Player1, t, 36 + t);
  ASSERT_TRUE(Roll(6));
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
  EXPECT_FALSE(game->NoTurnChange);
  EXPECT_FALSE(game->IsDice1IsMoved);
  EXPECT_EQ(game->Dice1, 0);
  EXPECT_TRUE(DiceInteractable(Player::Player1));
}

TEST_F(Rolling, TheDieAnimatesThenShowsTheValue) {
  ASSERT_TRUE(Roll(4));
  EXPECT_EQ(SoundsSinceLastCall().front(), "dice");
  Node* die = Dice(Player::Player1);
  EXPECT_EQ(die->image->picture, "dice_roll_1");
  f.RunSeconds(0.05 * 6 + 0.01);
  EXPECT_EQ(die->image->picture, "dice_4");
}

// Whole matches through the real turn cycle: every face comes up about equally often, the
// roll state never breaks its rules on the way, and each match ends with one seat home.
TEST_F(Rolling, WholeMatchesGiveEveryFaceAndEndWithOneSeatHome) {
  std::map<int, int> faces;
  int rolls = 0, matches = 0;
  while (rolls < 1200) {
    StartMatch(&Gameplay::LocalTwoPlayer);
    UseMenuState(2, false);
    ++matches;
    for (int step = 0; step < 20000 && !game->IsGameOver; ++step) {
      if (DiceInteractable(game->PlayerTurn)) {
        Player roller = game->PlayerTurn;
        ASSERT_TRUE(f.Press(Dice(roller)->Path())) << f.LastError();
        ++rolls;
        // The face the die shows once its animation is over (also after a roll without a move).
        f.RunSeconds(0.35);
        const std::string& face = Dice(roller)->image->picture;
        ASSERT_EQ(face.rfind("dice_", 0), 0u) << face;
        ++faces[std::stoi(face.substr(5))];
        if (game->Dice1 > 0 && game->MovableKookari.size() > 1) {
          Node* pick = game->MovableKookari.back();
          ASSERT_TRUE(Tap(*PlayerFromTag(pick->Tag()), TokenNumber(pick->Name())));
        }
      }
      f.RunSeconds(0.25);
      ASSERT_TRUE(game->PlayerTurn == Player::Player1 || game->PlayerTurn == Player::Player3);
      for (int k = 0; k < kSeatCount; ++k)
        for (int t = 1; t <= 4; ++t) {
          int i = IndexOf(static_cast<Player>(k), t);
          ASSERT_TRUE(i >= 0 && i <= 41);
          if (k == 1 || k == 3) {
            ASSERT_EQ(i, 0);  // absent seats never move nor are captured
          }
        }
    }
    ASSERT_TRUE(game->IsGameOver) << "match " << matches;
    EXPECT_NE(game->IsPlayer1Win, game->IsPlayer3Win);
    // The decided match hands out no further roll.
    EXPECT_FALSE(DiceInteractable(Player::Player1) || DiceInteractable(Player::Player3));
  }
  int total = 0;
  for (auto& [face, n] : faces) total += n;
  ASSERT_EQ(faces.size(), 6u);
  for (int face = 1; face <= 6; ++face) {
    EXPECT_GT(faces[face], total / 6 * 0.8) << face;
    EXPECT_LT(faces[face], total / 6 * 1.2) << face;
  }
}

}  // namespace
}  // namespace pondra::test
