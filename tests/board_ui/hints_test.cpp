#include <gtest/gtest.h>

#include "board_ui/help_indicator.h"
#include "match/game_board_point.h"
#include "match_fixture.h"
#include "platform/core/draw_list.h"

#include <algorithm>

namespace pondra::test {
namespace {

class Hints : public MatchFixture {
 protected:
  void SetUp() override { StartMatch(&Gameplay::LocalFourPlayer); }
  Node& Arrow() { return *board->Find("Board/TurnArrow"); }
  Node& Markers() { return *board->Find("Board/MoveTokenParent"); }
  std::vector<Node*> LiveMarkers() {
    std::vector<Node*> out;
    for (auto& m : Markers().Children())
      if (!m->IsPendingDestroy()) out.push_back(m.get());
    return out;
  }
};

TEST_F(Hints, TheArrowStandsByTheDieOfTheSeatToMoveAndBouncesAwayFromIt) {
  struct Case {
    Player seat;
    float rotation, away;  // the picture points left; the bounce goes away from the die
  };
  const Case cases[] = {{Player::Player1, 0, 1}, {Player::Player2, 180, -1}, {Player::Player3, 180, -1}, {Player::Player4, 0, 1}};
  auto* help = Arrow().GetComponent<HelpIndicator>();
  const float boardScale = board->Find("Board")->localScale.x;
  const float bounce = 14 / boardScale;  // 14 canvas units
  for (auto& c : cases) {
    SCOPED_TRACE(PlayerTag(c.seat));
    help->ShowHelp(c.seat);
    Node* die = board->Find("Content/Dices/" + PlayerTag(c.seat));
    Vec3 boardAt = board->Find("Board")->anchoredPosition;
    float dieX = (die->anchoredPosition.x - boardAt.x) / boardScale;
    float start = Arrow().anchoredPosition.x;
    EXPECT_FLOAT_EQ(Arrow().anchoredPosition.y, (die->anchoredPosition.y - boardAt.y) / boardScale);  // level with the die
    EXPECT_EQ(start > dieX, c.away > 0);  // on the die's side towards the middle
    EXPECT_FLOAT_EQ(Arrow().rotationZ, c.rotation);
    // Out in 0.2 s, linear, and back, without end.
    f.RunSeconds(0.1);
    EXPECT_NEAR(Arrow().anchoredPosition.x, start + c.away * bounce / 2, 1e-3);
    f.RunSeconds(0.1);
    EXPECT_NEAR(Arrow().anchoredPosition.x, start + c.away * bounce, 1e-3);
    f.RunSeconds(0.2 * 9);
    EXPECT_NEAR(Arrow().anchoredPosition.x, start, 1e-3);
    f.RunSeconds(0.2 * 5);
    EXPECT_NEAR(Arrow().anchoredPosition.x, start + c.away * bounce, 1e-3);
  }
  // A value outside the seats leaves the arrow where it is.
  float y = Arrow().anchoredPosition.y;
  help->ShowHelp(static_cast<Player>(7));
  EXPECT_FLOAT_EQ(Arrow().anchoredPosition.y, y);
}

TEST_F(Hints, TheTurnStartPlacesTheArrow) {
  ASSERT_TRUE(Roll(1));
  EXPECT_EQ(game->PlayerTurn, Player::Player2);
  EXPECT_FLOAT_EQ(Arrow().rotationZ, 180);
  Node* die = board->Find("Content/Dices/Player2");
  EXPECT_GT(Arrow().anchoredPosition.y * board->Find("Board")->localScale.y + board->Find("Board")->anchoredPosition.y,
            die->anchoredPosition.y - 1);
  EXPECT_LT(Arrow().anchoredPosition.y * board->Find("Board")->localScale.y + board->Find("Board")->anchoredPosition.y,
            die->anchoredPosition.y + 1);
}

TEST_F(Hints, ABouncingMarkerStandsOverEachTokenThatCanMove) {
  Place(Player::Player1, 1, 12);
  Place(Player::Player1, 2, 12);  // stacked: each marker goes with its own token, drawn inside the square
  Finish(Player::Player1, 4);
  ASSERT_TRUE(Roll(6));
  auto markers = LiveMarkers();
  ASSERT_EQ(markers.size(), 3u);  // tokens 1, 2 and, from the yard, 3
  Vec3 above{0, 11, 0};
  EXPECT_EQ(markers[0]->anchoredPosition, Square(Player::Player1, 12) + above);
  EXPECT_EQ(markers[1]->anchoredPosition, Square(Player::Player1, 12) + above);
  EXPECT_EQ(markers[2]->anchoredPosition, Board().Player1DefaultPosition[2] + above);
  for (Node* m : markers) {
    EXPECT_EQ(m->Name(), "TokenHint");
    EXPECT_EQ(m->drawLayer, HelpIndicator::kHintLayer);
    EXPECT_EQ(m->localScale, (Vec3{1, 1, 1}));
  }
  EXPECT_EQ(Arrow().GetComponent<HelpIndicator>()->TokenHint.Get(), markers[2]);
  // Markers draw over every stacked token.
  for (int t = 1; t <= 2; ++t) EXPECT_LT(*Token(Player::Player1, t)->drawLayer, HelpIndicator::kHintLayer);
  // It bounces down into its token, and at no point of the bounce reaches the token on the next
  // square (a square on, less that token's half).
  const float ceiling = Square(Player::Player1, 12).y + GameBoardPoint::kStep - 17;
  float y0 = markers[0]->anchoredPosition.y;
  EXPECT_LE((Square(Player::Player1, 12) + above).y + markers[0]->size.y / 2, ceiling);
  f.RunSeconds(0.2);
  EXPECT_NEAR(markers[0]->anchoredPosition.y, y0 - 5, 1e-3);
  f.RunSeconds(0.2);
  EXPECT_NEAR(markers[0]->anchoredPosition.y, y0, 1e-3);
  for (int t = 1; t <= 3; ++t) {
    SCOPED_TRACE(t);
    Vec2 marker = ComputeCanvasTransform(*markers[static_cast<std::size_t>(t - 1)]).position;
    Vec2 token = ComputeCanvasTransform(*Token(Player::Player1, t)).position;
    EXPECT_NEAR(marker.x, token.x, 1e-3) << "the marker stands over its own token";
  }
  EXPECT_GT(ComputeCanvasTransform(*markers[1]).position.x, ComputeCanvasTransform(*markers[0]).position.x);
  // Accepting a move clears them.
  ASSERT_TRUE(Tap(Player::Player1, 3));
  EXPECT_TRUE(LiveMarkers().empty());
  f.RunFrames(1);
  EXPECT_EQ(Markers().ChildCount(), 0u);
}

TEST_F(Hints, OnlyTheSeatToMoveCanTapAndTheTappedTokenIsTheOneThatMoves) {
  Place(Player::Player1, 1, 5);
  Place(Player::Player1, 2, 9);
  Place(Player::Player2, 1, 7);
  ASSERT_TRUE(Roll(3));
  ASSERT_EQ(game->MovableKookari.size(), 2u);
  // Another seat's token: nothing (its tap area is off, and the seat is not to move).
  ASSERT_TRUE(Tap(Player::Player2, 1));
  Token(Player::Player2, 1)->tapArea->enabled = true;
  ASSERT_TRUE(Tap(Player::Player2, 1));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player2, 1), 7);
  EXPECT_FALSE(game->IsDice1IsMovable);
  EXPECT_EQ(LiveMarkers().size(), 2u);
  ASSERT_TRUE(Tap(Player::Player1, 2));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 2), 12);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 5);
}

TEST_F(Hints, ATapHitsTheTopTokenOfAStack) {
  // Player3's token arrives last on the square of Player1's token 1 and lies on top of it.
  Place(Player::Player1, 1, 5);
  Place(Player::Player3, 1, 25);
  Place(Player::Player1, 2, 9);
  ASSERT_TRUE(Roll(3));
  Vec2 under = ComputeCanvasTransform(*Token(Player::Player1, 1)).position;
  Vec2 top = ComputeCanvasTransform(*Token(Player::Player3, 1)).position;
  const float scale = board->Find("Board")->localScale.x;  // canvas units per board unit
  ASSERT_NEAR(top.x - under.x, 8 * scale, 1e-3);
  // Right on Player1's token the Player3 token on top takes the tap: nothing moves.
  Token(Player::Player3, 1)->tapArea->enabled = true;
  ASSERT_TRUE(f.TapAt(under.x, under.y));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 5);
  // Its uncovered edge reaches Player1's token.
  ASSERT_TRUE(f.TapAt(under.x - 15 * scale, under.y));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 8);
}

TEST_F(Hints, AWindowOverTheBoardCoversItsStackedTokensAndMarkers) {
  Place(Player::Player1, 1, 12);
  Place(Player::Player1, 2, 12);  // on layer 1
  ASSERT_TRUE(Roll(3));
  ASSERT_EQ(LiveMarkers().size(), 2u);  // on layer 6
  Node* dialog = f.world().Instantiate("MainMenu/Confirmation", nullptr, "Confirmation");
  ASSERT_NE(dialog, nullptr);
  f.RunSeconds(2);  // its opening animation
  DrawList list;
  BuildDrawList(f.world(), list);
  auto at = [&](const Node* n) {
    return std::find_if(list.items.begin(), list.items.end(), [&](const DrawItem& i) { return i.node == n; }) -
           list.items.begin();
  };
  EXPECT_LT(at(Token(Player::Player1, 2)), at(dialog));
  EXPECT_LT(at(LiveMarkers().front()), at(dialog));
  ASSERT_TRUE(Tap(Player::Player1, 2));
  f.RunSeconds(1);
  EXPECT_EQ(IndexOf(Player::Player1, 2), 12);
  EXPECT_FALSE(game->IsDice1IsMovable);
}

}  // namespace
}  // namespace pondra::test
