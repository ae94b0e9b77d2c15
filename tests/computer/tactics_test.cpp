#include <gtest/gtest.h>

#include "board_fixture.h"
#include "computer/boat_perfomance.h"

namespace pondra::test {
namespace {

class Tactics : public BoardFixture {
 protected:
  BoatPerfomance& Boat() { return *board->GetComponent<BoatPerfomance>(); }
  // Turns a null answer into 0, which is no token's number, so a row can write "none" as a plain
  // int.
  int Number(Node* token) { return token ? TokenNumber(token->Name()) : 0; }
};

TEST_F(Tactics, EachTacticPicksByItsRuleInListOrder) {
  struct Opponent {
    Player seat;
    int token, index;
  };
  struct Case {
    const char* what;
    std::array<int, 4> own;  // indices of Player1's tokens 1 to 4
    std::vector<Opponent> opponents;
    int dice;
    int freedom, kill, safe, ahead;  // token number chosen by each tactic, 0 for none
  };
  const Case cases[] = {
      {"first yard token", {5, 0, 10, 0}, {}, 6, 2, 0, 1, 3},
      {"two can capture: the first in list order",
       {3, 8, 0, 0},
       {{Player::Player3, 1, 27}, {Player::Player2, 1, 2}},
       4,
       3,
       1,
       0,
       2},
      {"an opponent on a safe landing is no capture", {2, 0, 0, 0}, {{Player::Player4, 1, 16}}, 4, 2, 0, 1, 1},
      {"a landing in the home column never captures", {33, 41, 41, 41}, {{Player::Player2, 1, 27}}, 4, 0, 0, 0, 1},
      {"a yard token is never a capture", {0, 41, 41, 41}, {{Player::Player4, 1, 11}}, 6, 1, 0, 0, 0},
      {"finishing counts as safe", {36, 41, 41, 41}, {}, 5, 0, 0, 1, 1},
      {"the home column is not safe", {36, 41, 41, 41}, {}, 3, 0, 0, 0, 1},
      {"from the start square to a safe square", {1, 41, 41, 41}, {}, 5, 0, 0, 1, 1},
      {"the furthest token that can still move", {40, 12, 41, 41}, {}, 3, 0, 0, 0, 2},
      {"the furthest token with a one", {40, 12, 41, 41}, {}, 1, 0, 0, 1, 1},
      {"equal indices: the earlier token", {41, 9, 9, 41}, {}, 2, 0, 0, 2, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(&Gameplay::LocalFourPlayer);
    PlaceSeat(Player::Player1, c.own);
    for (auto& o : c.opponents) Place(o.seat, o.token, o.index);
    EXPECT_EQ(Number(Boat().FreedomAnyKookari(Player::Player1, c.dice)), c.freedom);
    EXPECT_EQ(Number(Boat().KillAnyKookari(Player::Player1, c.dice)), c.kill);
    EXPECT_EQ(Number(Boat().SafePositionKookari(Player::Player1, c.dice)), c.safe);
    EXPECT_EQ(Number(Boat().MoveAheadKookari(Player::Player1, c.dice)), c.ahead);
    // Pure queries: asking again gives the same answer and changes nothing.
    EXPECT_EQ(Number(Boat().KillAnyKookari(Player::Player1, c.dice)), c.kill);
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(IndexOf(Player::Player1, t), c.own[t - 1]);
  }
}

TEST_F(Tactics, NoTacticAnswersForAValueOutsideTheSeats) {
  StartMatch(&Gameplay::LocalFourPlayer);
  // With 5 + 1 landing on the safe 6 and the other tokens in the yard, a query that fell back on
  // Player1 would find a token to name.
  Place(Player::Player1, 1, 5);
  auto nowhere = static_cast<Player>(4);
  EXPECT_EQ(Boat().FreedomAnyKookari(nowhere, 6), nullptr);
  EXPECT_EQ(Boat().KillAnyKookari(nowhere, 6), nullptr);
  EXPECT_EQ(Boat().SafePositionKookari(nowhere, 1), nullptr);
  EXPECT_EQ(Boat().MoveAheadKookari(nowhere, 1), nullptr);
}

TEST_F(Tactics, ACapturedTokenIsInTheYardAtOnceAndArrivesThere04sLater) {
  StartMatch(&Gameplay::LocalFourPlayer);
  Place(Player::Player2, 3, 14);
  Token(Player::Player2, 3)->drawLayer = 2;
  Boat().KilledKookariAtDefaultPosition(Token(Player::Player2, 3));
  EXPECT_EQ(IndexOf(Player::Player2, 3), 0);
  // 0.39 s and 0.02 s more bracket the 0.4 s trip. Token 3's yard place is element 2, counted from
  // 0.
  f.RunSeconds(0.39);
  EXPECT_NE(PositionOf(Player::Player2, 3), Board().Player2DefaultPosition[2]);
  f.RunSeconds(0.02);
  EXPECT_EQ(PositionOf(Player::Player2, 3), Board().Player2DefaultPosition[2]);
  EXPECT_EQ(Token(Player::Player2, 3)->drawLayer, 2);  // its drawing layer stays
}

}  // namespace
}  // namespace pondra::test
