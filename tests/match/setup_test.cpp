#include <gtest/gtest.h>

#include "frontend/main_screen.h"
#include "match_fixture.h"

namespace pondra::test {
namespace {

using Seats = std::array<bool, 4>;

struct ModeCase {
  const char* name;
  Mode mode;
  Seats absent;            // flagged finished at set-up and hidden
  Seats computer;          // driven by the computer
  bool undoHiddenBySetUp;  // the local set-ups hide the booster's control themselves
};

const ModeCase kModes[] = {
    {"LocalTwoPlayer", &Gameplay::LocalTwoPlayer, {false, true, false, true}, {false, false, false, false}, true},
    {"LocalThreePlayer", &Gameplay::LocalThreePlayer, {false, false, false, true}, {false, false, false, false}, true},
    {"LocalFourPlayer", &Gameplay::LocalFourPlayer, {false, false, false, false}, {false, false, false, false}, true},
    {"AndroidTwoPlayer", &Gameplay::AndroidTwoPlayer, {false, true, false, true}, {false, false, true, false}, false},
    {"AndroidThreePlayer", &Gameplay::AndroidThreePlayer, {false, false, false, true}, {false, true, true, false}, false},
    {"AndroidFourPlayer", &Gameplay::AndroidFourPlayer, {false, false, false, false}, {false, true, true, true}, false},
};

class ModeSetUp : public MatchFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeSetUp, MarksHidesAndOpensWithSeatOne) {
  const ModeCase& c = GetParam();
  StartMatch(c.mode);
  bool anyComputer = false;
  for (int k = 0; k < kSeatCount; ++k) {
    auto seat = static_cast<Player>(k);
    SCOPED_TRACE(PlayerTag(seat));
    anyComputer |= c.computer[k];
    EXPECT_EQ(game->IsPlayerWin(seat), c.absent[k]);
    EXPECT_EQ(game->IsPlayerAsBoat(seat), c.computer[k]);
    EXPECT_EQ(Dice(seat)->ActiveSelf(), !c.absent[k]);
    EXPECT_EQ(board->Find("Content/PlayerNamePanel/" + PlayerTag(seat))->ActiveSelf(), !c.absent[k]);
    EXPECT_EQ(board->Find("Content/ProfilePanel/" + PlayerTag(seat))->ActiveSelf(), !c.absent[k]);
    EXPECT_EQ(board->Find("Content/WinCount/" + PlayerTag(seat))->ActiveSelf(), !c.absent[k]);
    // Only seat 1 can roll and tap at the opening.
    EXPECT_EQ(DiceInteractable(seat), k == 0);
    for (int t = 1; t <= 4; ++t) {
      EXPECT_EQ(Token(seat, t)->ActiveSelf(), !c.absent[k]);
      EXPECT_EQ(Token(seat, t)->tapArea->enabled, k == 0);
    }
  }
  EXPECT_EQ(game->IsPlayingAsBoat, anyComputer);
  EXPECT_FALSE(game->IsPlayer1AsBoat);
  Node* undo = board->Find("Content/Undo");
  if (c.undoHiddenBySetUp) {
    EXPECT_FALSE(undo->ActiveSelf());
  }
  // The booster exists only online: on an offline board its control hides itself once it starts.
  f.RunFrames(1);
  EXPECT_FALSE(undo->ActiveSelf());
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
  EXPECT_EQ(game->Dice1, 0);
  EXPECT_EQ(Gameplay::Instance(), game);
  Node* arrow = board->Find("Board/TurnArrow");
  // Level with Player1's die, pointing left at it.
  Node* boardNode = board->Find("Board");
  EXPECT_NEAR(arrow->anchoredPosition.y * boardNode->localScale.y + boardNode->anchoredPosition.y,
              board->Find("Content/Dices/Player1")->anchoredPosition.y, 1e-3);
  EXPECT_FLOAT_EQ(arrow->rotationZ, 0);
  EXPECT_EQ(f.backend().sounds.back().clip, "turn");

  // Before any roll a tap on a token does nothing.
  EXPECT_TRUE(Tap(Player::Player1, 1));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 0);
  EXPECT_FALSE(game->IsDice1IsMovable);
}

// The mode's name becomes the last part of the test's name. GoogleTest accepts only unique names
// of letters, digits and underscores here.
std::string ModeName(const ::testing::TestParamInfo<ModeCase>& param) { return param.param.name; }
INSTANTIATE_TEST_SUITE_P(AllModes, ModeSetUp, ::testing::ValuesIn(kModes), ModeName);

using Seating = MatchFixture;

// Rolls that can move nothing pass the turn at once; the order skips seats that are out.
TEST_F(Seating, TurnOrderSkipsAbsentAndFinishedSeats) {
  struct Case {
    Mode mode;
    Seats finishedDuringPlay;
    std::vector<Player> order;  // after each no-move roll
  };
  const Case cases[] = {
      {&Gameplay::LocalTwoPlayer, {}, {Player::Player3, Player::Player1, Player::Player3}},
      {&Gameplay::LocalThreePlayer, {}, {Player::Player2, Player::Player3, Player::Player1}},
      {&Gameplay::LocalFourPlayer,
       {false, true, false, false},
       {Player::Player3, Player::Player4, Player::Player1, Player::Player3}},
      {&Gameplay::LocalFourPlayer, {false, true, true, false}, {Player::Player4, Player::Player1, Player::Player4}},
  };
  for (auto& c : cases) {
    StartMatch(c.mode);
    for (int k = 0; k < kSeatCount; ++k)
      if (c.finishedDuringPlay[k]) game->IsPlayerWin(static_cast<Player>(k)) = true;
    for (Player expected : c.order) {
      ASSERT_TRUE(Roll(3)) << f.LastError();
      EXPECT_EQ(game->PlayerTurn, expected);
      EXPECT_EQ(game->Dice1, 0);
      EXPECT_TRUE(DiceInteractable(expected));
      EXPECT_TRUE(Token(expected, 1)->tapArea->enabled);
    }
    f.world().Destroy(board.Get());
    f.RunFrames(1);
  }
}

TEST_F(Seating, AComputerSeatNeverGetsAButtonOrTappableTokens) {
  StartMatch(&Gameplay::AndroidThreePlayer);
  // Seat 1's 2 moves nothing and hands the turn to the first computer seat.
  ASSERT_TRUE(Roll(2));
  for (Player seat : {Player::Player2, Player::Player3}) {
    EXPECT_EQ(game->PlayerTurn, seat);
    EXPECT_FALSE(DiceInteractable(seat));
    for (int t = 1; t <= 4; ++t) EXPECT_FALSE(Token(seat, t)->tapArea->enabled);
    // Queued before time runs, because the computer rolls without a press. The 2.01 s covers one
    // computer roll but not the next seat's, so each pass of the loop sees exactly one seat.
    f.world().Random().QueueInt(1);
    f.RunSeconds(2.01);  // the computer rolls a 1: no move from the yard
  }
  EXPECT_EQ(game->PlayerTurn, Player::Player1);
  EXPECT_TRUE(DiceInteractable(Player::Player1));
}

TEST_F(Seating, OnlineFlagLeavesSeatOneButtonAloneAndWarnsOfTheMissingClock) {
  Node* menu = f.world().CreateNode("Menu");
  auto* screen = menu->AddComponent<MainScreen>();
  // Set before the match starts, since the checks directly after StartMatch already depend on it.
  screen->IsOnline = true;
  StartMatch(&Gameplay::AndroidTwoPlayer);
  // The same mode without the flag opens with this button usable, as the table test shows, so the
  // difference comes from the flag alone.
  EXPECT_FALSE(DiceInteractable(Player::Player1));
  EXPECT_TRUE(f.world().HasLogLine("online turn clock is unavailable"));
}

}  // namespace
}  // namespace pondra::test
