#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "board_fixture.h"

namespace pondra::test {
namespace {

class BoardGeometry : public BoardFixture {
 protected:
  void SetUp() override { StartMatch(&Gameplay::LocalFourPlayer); }
  // Takes a path entry, not a token index: entry 10 is where a token of index 11 stands.
  Vec3 Entry(Player seat, int j) { return Board().PointsOf(seat)->at(static_cast<std::size_t>(j)); }
  // Every seat whose path (entries 0 to 35, the ring part) passes the square.
  std::set<int> SeatsPassing(Vec3 square) {
    std::set<int> seats;
    for (int k = 0; k < kSeatCount; ++k)
      for (int j = 0; j <= 35; ++j)
        if (Entry(static_cast<Player>(k), j) == square) seats.insert(k);
    return seats;
  }
};

// A path has 41 entries: 0 to 35 on the ring, 36 to 39 up the home column and 40 at the centre.
// Corners are 390 apart and squares 39, so the next corner comes ten entries after the start.
TEST_F(BoardGeometry, EachPathRunsFromItsCornerRoundTheRingAndUpItsHomeColumn) {
  struct Case {
    Player seat;
    Vec3 start, nextCorner, turnIn, home[4];
  };
  const Case cases[] = {
      {Player::Player1, {-195, -195}, {195, -195}, {-195, 0}, {{-156, 0}, {-117, 0}, {-78, 0}, {-39, 0}}},
      {Player::Player2, {195, -195}, {195, 195}, {0, -195}, {{0, -156}, {0, -117}, {0, -78}, {0, -39}}},
      {Player::Player3, {195, 195}, {-195, 195}, {195, 0}, {{156, 0}, {117, 0}, {78, 0}, {39, 0}}},
      {Player::Player4, {-195, 195}, {-195, -195}, {0, 195}, {{0, 156}, {0, 117}, {0, 78}, {0, 39}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(PlayerTag(c.seat));
    auto& path = *Board().PointsOf(c.seat);
    ASSERT_EQ(path.size(), 41u);
    EXPECT_EQ(path[0], c.start);
    EXPECT_EQ(path[10], c.nextCorner);
    EXPECT_EQ(path[35], c.turnIn);
    for (int h = 0; h < 4; ++h) EXPECT_EQ(path[static_cast<std::size_t>(36 + h)], c.home[h]);
    EXPECT_EQ(path[40], (Vec3{0, 0, 0}));
    // Forty-one distinct points mean that a path never crosses or repeats itself.
    std::set<std::tuple<float, float>> distinct;
    for (auto& p : path) distinct.insert({p.x, p.y});
    EXPECT_EQ(distinct.size(), 41u);
    // Neighbouring entries are one square apart: the path never jumps.
    for (std::size_t j = 1; j < path.size(); ++j)
      EXPECT_FLOAT_EQ(std::abs(path[j].x - path[j - 1].x) + std::abs(path[j].y - path[j - 1].y), 39) << "entry " << j;
  }
}

// The ring has 40 squares and a path uses 36 of them, so each seat misses four. Player1 starts at
// (-195, -195) and turns in at (-195, 0), which leaves out the squares between them, y from -156
// to -39.
TEST_F(BoardGeometry, NoSeatEntersTheHalfSideBehindItsStartCorner) {
  for (float y : {-156.0f, -117.0f, -78.0f, -39.0f}) EXPECT_EQ(SeatsPassing({-195, y}), (std::set<int>{1, 2, 3})) << y;
  // The same by quarter turns: Player2 never enters the right half of the bottom edge, and so on.
  for (float x : {39.0f, 78.0f, 117.0f, 156.0f}) EXPECT_EQ(SeatsPassing({x, -195}), (std::set<int>{0, 2, 3})) << x;
  for (float y : {39.0f, 78.0f, 117.0f, 156.0f}) EXPECT_EQ(SeatsPassing({195, y}), (std::set<int>{0, 1, 3})) << y;
  for (float x : {-39.0f, -78.0f, -117.0f, -156.0f}) EXPECT_EQ(SeatsPassing({x, 195}), (std::set<int>{0, 1, 2})) << x;
}

TEST_F(BoardGeometry, IndicesOfDifferentSeatsMeetOnTheSameSquare) {
  struct Case {
    Player a;
    int i;
    Player b;
    int j;
    Vec3 square;
    bool safe;
  };
  // For example, index 22 of Player4 is entry 21: entry 10 is the corner (-195, -195), entry 20 is
  // (195, -195), and one step up gives (195, -156), which Player1 reaches at index 12.
  const Case cases[] = {
      {Player::Player1, 11, Player::Player2, 1, {195, -195}, true},
      {Player::Player1, 12, Player::Player4, 22, {195, -156}, false},
      {Player::Player3, 3, Player::Player1, 23, {117, 195}, false},
      {Player::Player1, 36, Player::Player2, 26, {-195, 0}, true},
      {Player::Player3, 16, Player::Player4, 6, {-195, 0}, true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Square(c.a, c.i), c.square) << PlayerTag(c.a) << " " << c.i;
    EXPECT_EQ(Square(c.b, c.j), c.square) << PlayerTag(c.b) << " " << c.j;
    // Safety is asked by index alone, so two seats on one square must get the same answer. They do
    // because the starts lie ten squares apart and safe indices five.
    EXPECT_EQ(GameBoardPoint::IsSafeIndex(c.i), c.safe);
    EXPECT_EQ(GameBoardPoint::IsSafeIndex(c.j), c.safe);
  }
  // Safe indices are 1, 6, 11 and so on to 36. The upper bound matters for 41, the centre, which
  // would otherwise fit the step of five.
  for (int i = 1; i <= 41; ++i) EXPECT_EQ(GameBoardPoint::IsSafeIndex(i), i <= 36 && (i - 1) % 5 == 0) << i;
}

TEST_F(BoardGeometry, YardSpotsAreTwoByTwoBlocksAndTheTemplateStartsThereAtIndexZero) {
  // The order within a block matters, since token t + 1 starts on spot t. Player3's block lists
  // its inner row, y 92, first, so the four blocks are not plain quarter turns of one another.
  const Vec3 yards[4][4] = {{{-142, -142}, {-92, -142}, {-142, -92}, {-92, -92}},
                            {{142, -142}, {92, -142}, {142, -92}, {92, -92}},
                            {{142, 92}, {92, 92}, {142, 142}, {92, 142}},
                            {{-142, 142}, {-92, 142}, {-142, 92}, {-92, 92}}};
  for (int k = 0; k < kSeatCount; ++k)
    for (int t = 0; t < 4; ++t) {
      auto seat = static_cast<Player>(k);
      EXPECT_EQ(Board().DefaultPositionsOf(seat)->at(static_cast<std::size_t>(t)), yards[k][t]) << k << " " << t;
      EXPECT_EQ(PositionOf(seat, t + 1), yards[k][t]);
      EXPECT_EQ(IndexOf(seat, t + 1), 0);
      EXPECT_EQ(Token(seat, t + 1)->Tag(), PlayerTag(seat));
      EXPECT_EQ(Token(seat, t + 1)->Name(), "Token_" + std::to_string(t + 1));
    }
}

}  // namespace
}  // namespace pondra::test
