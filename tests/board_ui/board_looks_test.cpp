#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "board_ui/token_motion_look.h"
#include "match/game_board_point.h"
#include "platform/core/draw_list.h"

namespace pondra::test {
namespace {

class BoardLooks : public BoardFixture {
 protected:
  void SetUp() override { StartMatch(&Gameplay::LocalFourPlayer); }

  // Where each node comes in the frame's draw order (later is drawn over earlier).
  std::size_t DrawPlace(const Node* node) {
    DrawList list;
    BuildDrawList(f.world(), list);
    auto it = std::find_if(list.items.begin(), list.items.end(), [&](const DrawItem& i) { return i.node == node; });
    EXPECT_NE(it, list.items.end()) << node->Path();
    return static_cast<std::size_t>(it - list.items.begin());
  }
  // True when `node` is drawn over every token and move marker on the board.
  bool DrawnOverAllTokensAndMarkers(const Node* node) {
    std::size_t mine = DrawPlace(node);
    for (Player seat : {Player::Player1, Player::Player2, Player::Player3, Player::Player4})
      for (int t = 1; t <= 4; ++t)
        if (Token(seat, t) != node && Token(seat, t)->ActiveInHierarchy() && DrawPlace(Token(seat, t)) > mine) return false;
    for (auto& marker : board->Find("Board/MoveTokenParent")->Children())
      if (DrawPlace(marker.get()) > mine) return false;
    return true;
  }
  static bool Lowered(const Node* token) {
    return !token->raisedLayer && token->drawOffset.x == 0 && token->drawOffset.y == 0 && token->drawScale == 1;
  }
};

TEST_F(BoardLooks, AWalkingTokenIsDrawnOverAStackItPassesAndHopsUntilItLands) {
  Place(Player::Player1, 1, 5);
  // A stack of two green tokens on the walker's way (Player1's index 7), with layers 0 and 1.
  Place(Player::Player4, 1, 17);
  Place(Player::Player4, 2, 17);
  ASSERT_EQ(*Token(Player::Player4, 2)->drawLayer, 1);
  Node* walker = Token(Player::Player1, 1);
  ASSERT_TRUE(Roll(3));
  f.RunSeconds(0.5);  // the only candidate starts by itself after 0.5 s
  float highest = 0;
  for (int step = 0; step < 6; ++step) {
    f.RunSeconds(0.05);
    SCOPED_TRACE(step);
    EXPECT_EQ(walker->raisedLayer, TokenMotionLook::kMovingLayer);
    EXPECT_TRUE(DrawnOverAllTokensAndMarkers(walker));
    highest = std::max(highest, walker->drawOffset.y);
  }
  EXPECT_GT(highest, 4);  // a hop a square
  f.RunSeconds(0.3);
  EXPECT_EQ(IndexOf(Player::Player1, 1), 8);
  EXPECT_TRUE(Lowered(walker));
  EXPECT_EQ(PositionOf(Player::Player1, 1), Square(Player::Player1, 8));  // the rules' position, untouched
  EXPECT_FALSE(walker->drawLayer.has_value());
}

TEST_F(BoardLooks, AStackIsDrawnInsideItsSquareOnTheEdgeSquaresForTwoToFourTokens) {
  // The ring squares along the board's frame (a corner among them), each with 2, 3 and 4 tokens.
  std::vector<int> edge;
  for (int i = 1; i <= 36; ++i) {
    Vec3 at = Square(Player::Player1, i);
    if (std::max(std::abs(at.x), std::abs(at.y)) > 190) edge.push_back(i);
  }
  ASSERT_GE(edge.size(), 10u);
  const float half = GameBoardPoint::kStep / 2;
  for (int index : {edge.front(), edge[edge.size() / 2], edge.back()}) {
    for (int count = 2; count <= 4; ++count) {
      SCOPED_TRACE("index " + std::to_string(index) + ", " + std::to_string(count) + " tokens");
      for (int t = 1; t <= 4; ++t) Place(Player::Player1, t, 0);
      for (int t = 1; t <= count; ++t) Place(Player::Player1, t, index);
      f.RunFrames(1);
      const Vec3 square = Square(Player::Player1, index);
      float previous = -1000;
      for (int t = 1; t <= count; ++t) {
        Node* token = Token(Player::Player1, t);
        const float x = token->anchoredPosition.x + token->drawOffset.x, y = token->anchoredPosition.y + token->drawOffset.y;
        const float radius = 17 * token->drawScale;
        EXPECT_LE(std::abs(x - square.x) + radius, half) << "token " << t << " reaches past its square";
        EXPECT_LE(std::abs(y - square.y) + radius, half) << "token " << t;
        EXPECT_GT(x, previous) << "the later arrival lies further right, as laid out";
        previous = x;
      }
    }
  }
  // A token left alone on the square is drawn whole on its point again.
  for (int t = 2; t <= 4; ++t) Place(Player::Player1, t, 0);
  f.RunFrames(1);
  EXPECT_TRUE(Lowered(Token(Player::Player1, 1)));
}

TEST_F(BoardLooks, TheCountBadgesReadAtTheSmallestPortraitWindow) {
  // At 540 x 960 a canvas unit is 0.75 pixels: the digits of the home counts and of the stack
  // badges must be drawn at least 18 pixels high (cap height about 13).
  constexpr float kPixelsPerUnit = 540.0f / 720.0f, kLeast = 18;
  Place(Player::Player1, 1, 5);
  Place(Player::Player1, 2, 5);
  f.RunFrames(1);
  std::vector<Node*> texts;
  for (const char* seat : {"Player1", "Player2", "Player3", "Player4"})
    texts.push_back(board->Find(std::string("Content/WinCount/") + seat + "/Text"));
  texts.push_back(board->Find("Board/Badges/Badge/Text"));
  for (Node* text : texts) {
    ASSERT_TRUE(text && text->text);
    SCOPED_TRACE(text->Path());
    const CanvasTransform t = ComputeCanvasTransform(*text);
    EXPECT_GE(text->text->fontSize * t.scale.y * kPixelsPerUnit, kLeast);
    EXPECT_GE(text->size.y, static_cast<float>(text->text->fontSize)) << "the digit fits its badge";
  }
}

TEST_F(BoardLooks, ACapturedTokenFliesHomeRaisedAlongAnArcAndLandsOnItsYardSpot) {
  Place(Player::Player1, 1, 10);
  Place(Player::Player3, 1, 35);  // the square of Player1's index 15, not safe
  Node* victim = Token(Player::Player3, 1);
  ASSERT_TRUE(Roll(5));
  f.RunSeconds(0.5 + 5 * 0.12 + 0.2);  // half-way home
  EXPECT_EQ(IndexOf(Player::Player3, 1), 0);
  EXPECT_EQ(victim->raisedLayer, TokenMotionLook::kMovingLayer);
  EXPECT_TRUE(DrawnOverAllTokensAndMarkers(victim));
  EXPECT_GT(std::abs(victim->drawOffset.x) + std::abs(victim->drawOffset.y), 20);  // off the straight way
  EXPECT_GT(board->Find("Board/Effects")->ChildCount(), 0u);                       // the hit's flash and "Extra roll!"
  f.RunSeconds(0.5);
  EXPECT_TRUE(Lowered(victim));
  Vec3 yard;
  ASSERT_TRUE(Board().PositionOf(Player::Player3, 1, 0, yard));
  EXPECT_EQ(PositionOf(Player::Player3, 1), yard);
  f.RunSeconds(1.5);
  EXPECT_EQ(board->Find("Board/Effects")->ChildCount(), 0u);  // the effects are gone
}

TEST_F(BoardLooks, HintsShowAtTheRollAndTheSettledFaceStaysBrightUntilTheSeatRollsAgain) {
  Place(Player::Player1, 1, 5);
  Place(Player::Player1, 2, 12);
  Place(Player::Player2, 1, 3);
  Node* die = Dice(Player::Player1);
  ASSERT_TRUE(Roll(4));
  // The hints do not wait for the die: they stand in the frame of the roll, while it tumbles.
  EXPECT_EQ(board->Find("Board/MoveTokenParent")->ChildCount(), 2u);
  EXPECT_NE(die->image->picture, "dice_4");
  f.RunSeconds(0.4);
  EXPECT_EQ(die->image->picture, "dice_4");
  EXPECT_EQ(board->Find("Board/MoveTokenParent")->ChildCount(), 2u);
  ASSERT_TRUE(Tap(Player::Player1, 2));
  f.RunSeconds(1);
  ASSERT_EQ(game->PlayerTurn, Player::Player2);
  // The last face stays, dimmer than the die of the seat to move, which pulses and glows.
  EXPECT_EQ(die->image->picture, "dice_4");
  EXPECT_GT(die->image->color.a, 100);
  EXPECT_LT(die->image->color.a, Dice(Player::Player2)->image->color.a);
  EXPECT_FALSE(board->Find("Content/TurnGlow/Player1")->ActiveSelf());
  EXPECT_TRUE(board->Find("Content/TurnGlow/Player2")->ActiveSelf());
  float largest = 1;
  for (int i = 0; i < 20; ++i) {
    f.RunSeconds(0.05);
    largest = std::max(largest, Dice(Player::Player2)->drawScale);
  }
  EXPECT_GT(largest, 1.05f);
  EXPECT_TRUE(board->Find("Content/YourTurn")->ActiveSelf());  // a person on this device rolls next
  ASSERT_TRUE(Roll(2));  // its only token moves by itself after 0.5 s: nothing to prompt for
  f.RunFrames(1);
  EXPECT_EQ(game->PlayerTurn, Player::Player2);
  EXPECT_FALSE(board->Find("Content/YourTurn")->ActiveSelf());
}

}  // namespace
}  // namespace pondra::test
