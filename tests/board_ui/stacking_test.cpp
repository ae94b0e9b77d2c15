#include <gtest/gtest.h>

#include "board_fixture.h"
#include "computer/boat_perfomance.h"

namespace pondra::test {
namespace {

struct Piece {
  Player seat;
  int token, index;
};

class Stacking : public BoardFixture {
 protected:
  void SetUp() override { StartMatch(&Gameplay::LocalFourPlayer); }
  BoatPerfomance& Boat() { return *board->GetComponent<BoatPerfomance>(); }
  Node* T(const Piece& p) { return Token(p.seat, p.token); }
  // Where a piece lies relative to its square's plain point, and its layer (-1: none).
  float OffsetX(const Piece& p) { return T(p)->anchoredPosition.x - Square(p.seat, p.index).x; }
  int Layer(const Piece& p) { return T(p)->drawLayer.value_or(-1); }
};

// Six tokens of different seats arrive one by one on the square (195, -156); after each
// arrival the whole square is laid out by the table, the newcomer last and on top.
TEST_F(Stacking, ArrivalsFollowTheLayoutTable) {
  const Piece arrivals[] = {{Player::Player1, 1, 12}, {Player::Player4, 1, 22}, {Player::Player3, 1, 32},
                            {Player::Player1, 2, 12}, {Player::Player2, 1, 2},  {Player::Player4, 2, 22}};
  // Offsets per position in the same-square list, for 1 to 6 tokens; an empty row: no layout.
  const std::vector<float> rows[] = {{0}, {0, 8}, {-1, 6, 13}, {-8, -1, 6, 13}, {-8, -2, 4, 10, 16}, {}};
  std::vector<Piece> order;  // the same-square list after each arrival
  for (std::size_t n = 0; n < 6; ++n) {
    SCOPED_TRACE(n + 1);
    Place(arrivals[n].seat, arrivals[n].token, arrivals[n].index);
    EXPECT_EQ(Square(arrivals[n].seat, arrivals[n].index), (Vec3{195, -156, 0}));
    if (n + 1 == 6) {
      // A sixth token moves nobody: the five keep their places, the sixth stands on the point.
      EXPECT_FLOAT_EQ(OffsetX(arrivals[5]), 0);
      EXPECT_EQ(Layer(arrivals[5]), -1);
      for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_FLOAT_EQ(OffsetX(order[p]), rows[4][p]);
        EXPECT_EQ(Layer(order[p]), static_cast<int>(p));
      }
      break;
    }
    // Search order for a Player-seat token: own seat, then the table's other seats; itself last.
    auto& list = Boat().GetListOfKookariAtSamePosition(T(arrivals[n]), true);
    ASSERT_EQ(list.size(), n == 0 ? 0u : n + 1);
    order.clear();
    for (Node* t : list) order.push_back({*PlayerFromTag(t->Tag()), TokenNumber(t->Name()), KookariIndex(t)});
    if (n == 0) order.push_back(arrivals[0]);
    EXPECT_EQ(list.empty() ? T(arrivals[0]) : list.back(), T(arrivals[n]));
    for (std::size_t p = 0; p <= n; ++p) {
      const Piece& at = order[p];
      EXPECT_FLOAT_EQ(OffsetX(at), rows[n][p]) << PlayerTag(at.seat) << " " << at.token;
      EXPECT_FLOAT_EQ(T(at)->anchoredPosition.y, Square(at.seat, at.index).y);
      EXPECT_EQ(Layer(at), n == 0 ? -1 : static_cast<int>(p));
    }
  }
}

TEST_F(Stacking, APlayer3TokenFindsOwnThenSeats2_1_4) {
  // All on Player3's index 21, Player1's start corner.
  Place(Player::Player4, 1, 11);
  Place(Player::Player1, 1, 1);
  Place(Player::Player2, 1, 31);
  Place(Player::Player3, 2, 21);
  Place(Player::Player3, 1, 21);
  auto& list = Boat().GetListOfKookariAtSamePosition(Token(Player::Player3, 1), true);
  std::vector<Node*> want{Token(Player::Player3, 2), Token(Player::Player2, 1), Token(Player::Player1, 1),
                          Token(Player::Player4, 1), Token(Player::Player3, 1)};
  EXPECT_EQ(list, want);
}

TEST_F(Stacking, DeparturesRelayTheTokensLeftBehind) {
  struct Case {
    const char* what;
    int count;
    std::vector<float> leftOffsets;  // of the tokens left behind, in search order
    std::vector<int> leftLayers;
  };
  const Case cases[] = {
      {"from two: the one left returns to the point and keeps its layer", 2, {0}, {1}},
      {"from three: a pair", 3, {0, 8}, {0, 1}},
      {"from five: four", 5, {-8, -1, 6, 13}, {0, 1, 2, 3}},
      {"from six: the five are not moved", 6, {-2, 4, 10, 16, 0}, {1, 2, 3, 4, -1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartMatch(&Gameplay::LocalFourPlayer);
    // Player1's tokens 1 to 4 and Player2's tokens 1 and 2 on Player1's index 14 (Player2's 4).
    std::vector<Piece> pieces;
    for (int i = 0; i < c.count; ++i)
      pieces.push_back(i < 4 ? Piece{Player::Player1, i + 1, 14} : Piece{Player::Player2, i - 3, 4});
    for (auto& p : pieces) Place(p.seat, p.token, p.index);
    // The first token walks away by a real move.
    game->PlayerTurn = Player::Player1;
    for (int t = 1; t <= 4; ++t)
      if (t > c.count) SetKookariIndex(Token(Player::Player1, t), 41);
    game->Dice1 = 2;
    ASSERT_EQ(game->HowManyDiceMovable(14), 1);
    game->StartRoutine(game->MoveKookari(Token(Player::Player1, 1), 14, 0));
    EXPECT_EQ(Layer(pieces[0]), -1);  // the leaver's layer goes at once
    // The tokens left behind, in the leaver's search order: its own seat, then Player2.
    ASSERT_EQ(pieces.size() - 1, c.leftOffsets.size());
    for (std::size_t p = 1; p < pieces.size(); ++p) {
      EXPECT_FLOAT_EQ(OffsetX(pieces[p]), c.leftOffsets[p - 1]) << p;
      EXPECT_EQ(Layer(pieces[p]), c.leftLayers[p - 1]) << p;
    }
    f.RunSeconds(1);
    EXPECT_EQ(IndexOf(Player::Player1, 1), 16);
    EXPECT_FLOAT_EQ(OffsetX({Player::Player1, 1, 16}), 0);
  }
}

TEST_F(Stacking, HomeColumnStacksOnlyOneSeat) {
  Place(Player::Player1, 1, 38);
  Place(Player::Player1, 2, 38);
  EXPECT_FLOAT_EQ(OffsetX({Player::Player1, 1, 38}), 0);
  EXPECT_FLOAT_EQ(OffsetX({Player::Player1, 2, 38}), 8);
  // A Player2 token whose index would match by the ring rule is in its own home column.
  Place(Player::Player2, 1, 28);
  EXPECT_TRUE(Boat().GetListOfKookariAtSamePosition(Token(Player::Player2, 1), false).empty());
  EXPECT_EQ(Boat().GetListOfKookariAtSamePosition(Token(Player::Player1, 1), false),
            std::vector<Node*>{Token(Player::Player1, 2)});
}

TEST_F(Stacking, ACapturedTokenIsNotPartOfTheLayoutOfTheSquare) {
  Place(Player::Player2, 1, 4);
  for (int t = 2; t <= 4; ++t) Finish(Player::Player1, t);
  Place(Player::Player1, 1, 12);
  ASSERT_TRUE(Roll(2));
  f.RunSeconds(0.5 + 0.24 + 0.01);
  EXPECT_EQ(IndexOf(Player::Player2, 1), 0);
  EXPECT_EQ(PositionOf(Player::Player1, 1), Square(Player::Player1, 14));
  EXPECT_FALSE(Token(Player::Player1, 1)->drawLayer.has_value());
}

// The layout is redone after the last step of a move; that step's tween, ending in the same
// frame, must not put the arriving token back on the plain point.
TEST_F(Stacking, AWalkingTokenKeepsItsStackedPlaceOnArrival) {
  for (int t = 3; t <= 4; ++t) Finish(Player::Player1, t);
  Place(Player::Player1, 2, 15);
  Place(Player::Player1, 1, 12);
  ASSERT_TRUE(Roll(3));
  ASSERT_TRUE(Tap(Player::Player1, 1));
  f.RunSeconds(3 * 0.12 + 0.2);
  EXPECT_FLOAT_EQ(OffsetX({Player::Player1, 2, 15}), 0);
  EXPECT_FLOAT_EQ(OffsetX({Player::Player1, 1, 15}), 8);
  EXPECT_EQ(Layer({Player::Player1, 1, 15}), 1);
}

}  // namespace
}  // namespace pondra::test
