#include <gtest/gtest.h>

#include <string>

#include "board_ui/help_indicator.h"
#include "board_ui/turn_look.h"
#include "match_fixture.h"
#include "platform/core/draw_list.h"

namespace pondra::test {
namespace {

struct Box {
  float left, bottom, right, top;
  bool Overlaps(const Box& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
  bool Inside(const Box& o) const { return left >= o.left && right <= o.right && bottom >= o.bottom && top <= o.top; }
  float Width() const { return right - left; }
  float Height() const { return top - bottom; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "[" << b.left << ".." << b.right << " x " << b.bottom << ".." << b.top << "]";
}

// A node as drawn, grown by `grow` about its middle (a die at its largest pulse), without the
// draw scale of the moment.
Box Drawn(const Node& n, float grow = 1) {
  CanvasTransform t = ComputeCanvasTransform(n);
  float w = n.size.x * t.scale.x / n.drawScale * grow / 2, h = n.size.y * t.scale.y / n.drawScale * grow / 2;
  return {t.position.x - w, t.position.y - h, t.position.x + w, t.position.y + h};
}

struct Shape {
  const char* name;
  Vec2 canvas;              // canvas units: 720 wide in portrait, 1280 tall in landscape
  float boardFills = 0.9f;  // the least share of the screen's height the board takes sideways
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class BoardLayoutShapes : public MatchFixture, public ::testing::WithParamInterface<Shape> {
 protected:
  void SetUp() override {
    f.backend().canvasSize = GetParam().canvas;
    StartMatch(&Gameplay::LocalFourPlayer);
  }
  Node& Part(const std::string& path) {
    Node* n = board->Find(path);
    EXPECT_NE(n, nullptr) << path;
    return *n;
  }
  Box Screen() const {
    Vec2 c = GetParam().canvas;
    return {-c.x / 2, -c.y / 2, c.x / 2, c.y / 2};
  }
  bool Portrait() const { return GetParam().canvas.x < GetParam().canvas.y; }
};

const char* const kSeatTags[] = {"Player1", "Player2", "Player3", "Player4"};
const Player kSeats[] = {Player::Player1, Player::Player2, Player::Player3, Player::Player4};

// The board fills the width of a portrait screen and the height of a landscape one; every
// seat's avatar, ring, name plate, star and die (the die at its largest) stands whole on the
// screen, off the board and its tokens, apart from the seat's other parts; the top bar and the
// prompt too.
TEST_P(BoardLayoutShapes, TheBoardFillsTheScreenAndThePanelsStandBesideIt) {
  const Box screen = Screen();
  const Box drawnBoard = Drawn(Part("Board/BoardImage"));
  if (Portrait()) {
    EXPECT_GE(drawnBoard.Width(), 0.94f * screen.Width()) << drawnBoard;
  } else {
    EXPECT_GE(drawnBoard.Height(), GetParam().boardFills * screen.Height()) << drawnBoard;
  }
  EXPECT_TRUE(drawnBoard.Inside(screen)) << drawnBoard;
  for (Player seat : kSeats)
    for (int t = 1; t <= 4; ++t) ASSERT_TRUE(Drawn(*Token(seat, t)).Inside(drawnBoard));
  for (const char* seat : kSeatTags) {
    SCOPED_TRACE(seat);
    const std::string tag = seat;
    const Box avatar = Drawn(Part("Content/ProfilePanel/" + tag));
    const Box plate = Drawn(Part("Content/PlayerNamePanel/" + tag));
    const Box die = Drawn(Part("Content/Dices/" + tag), TurnLook::kLargestTurnDie);
    const Box ring = Drawn(Part("Content/TurnGlow/" + tag), 1.06f);
    const Box star = Drawn(Part("Content/WinCount/" + tag));
    for (const Box& b : {avatar, plate, die, star}) {
      EXPECT_TRUE(b.Inside(screen)) << b;
      EXPECT_FALSE(b.Overlaps(drawnBoard)) << b << " over the board " << drawnBoard;
    }
    EXPECT_FALSE(ring.Overlaps(drawnBoard)) << ring;
    EXPECT_FALSE(die.Overlaps(plate)) << die << " " << plate;
    EXPECT_FALSE(die.Overlaps(avatar)) << die << " " << avatar;
    EXPECT_FALSE(die.Overlaps(ring)) << die << " " << ring;
    EXPECT_FALSE(plate.Overlaps(avatar)) << plate << " " << avatar;
    // The die is beside its seat's corner of the board: on the seat's side and half.
    bool left = tag == "Player1" || tag == "Player4", lower = tag == "Player1" || tag == "Player2";
    float midX = (die.left + die.right) / 2, midY = (die.bottom + die.top) / 2;
    EXPECT_EQ(midX < 0, left) << die;
    EXPECT_EQ(midY < (drawnBoard.bottom + drawnBoard.top) / 2, lower) << die;
  }
  // The top bar, the prompt and the booster (shown online) with its count and its info button.
  const char* const bar[] = {"Content/BackButton", "Content/Setting",   "Content/Coin Status",        "Content/YourTurn",
                             "Content/Undo",       "Content/Undo/Info", "Content/Undo/RemainingBoost"};
  for (const char* path : bar) {
    const Box b = Drawn(Part(path));
    EXPECT_TRUE(b.Inside(screen)) << path << " " << b;
    EXPECT_FALSE(b.Overlaps(drawnBoard)) << path << " " << b;
  }
  for (const char* a : {"Content/BackButton", "Content/Setting", "Content/Coin Status"})
    for (const char* b : {"Content/Undo", "Content/Undo/Info", "Content/Undo/RemainingBoost"})
      EXPECT_FALSE(Drawn(Part(a)).Overlaps(Drawn(Part(b)))) << a << " " << b;
}

// Whichever seat is to play, its die is drawn clearly larger than the others, and the turn
// arrow stands beside it, pointing at it, covering neither a die nor the board, at any point of
// its bounce.
TEST_P(BoardLayoutShapes, TheDieOfTheSeatToPlayIsTheLargestAndTheArrowPointsAtIt) {
  Node& arrow = Part("Board/TurnArrow");
  auto* help = arrow.GetComponent<HelpIndicator>();
  ASSERT_NE(help, nullptr);
  const Box drawnBoard = Drawn(Part("Board/BoardImage"));
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kSeatTags[k]);
    game->PlayerTurn = kSeats[k];
    help->ShowHelp(kSeats[k]);
    f.RunFrames(2);
    Node& turnDie = Part(std::string("Content/Dices/") + kSeatTags[k]);
    float turnWidth = ComputeCanvasTransform(turnDie).scale.x * turnDie.size.x;
    Box turnBox = Drawn(turnDie, TurnLook::kLargestTurnDie);
    for (int step = 0; step < 8; ++step) {  // through a whole bounce (0.4 s)
      f.RunSeconds(0.05);
      Box pointer = Drawn(arrow);
      EXPECT_FALSE(pointer.Overlaps(drawnBoard)) << pointer;
      for (const char* other : kSeatTags) {
        float grow = other == std::string(kSeatTags[k]) ? TurnLook::kLargestTurnDie : 1.0f;
        EXPECT_FALSE(pointer.Overlaps(Drawn(Part(std::string("Content/Dices/") + other), grow))) << other << " " << pointer;
      }
    }
    Box pointer = Drawn(arrow);
    float midY = (pointer.bottom + pointer.top) / 2;
    EXPECT_GT(midY, turnBox.bottom);  // level with the die
    EXPECT_LT(midY, turnBox.top);
    bool dieOnLeft = (turnBox.left + turnBox.right) / 2 < (pointer.left + pointer.right) / 2;
    EXPECT_FLOAT_EQ(arrow.rotationZ, dieOnLeft ? 0.0f : 180.0f);  // the picture points left
    EXPECT_LT(std::abs(dieOnLeft ? pointer.left - turnBox.right : turnBox.left - pointer.right), 30.0f);  // close by
    for (const char* other : kSeatTags) {
      if (other == std::string(kSeatTags[k])) continue;
      Node& die = Part(std::string("Content/Dices/") + other);
      EXPECT_GE(turnWidth, 1.25f * ComputeCanvasTransform(die).scale.x * die.size.x) << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, BoardLayoutShapes,
                         ::testing::Values(Shape{"Portrait16by9", {720, 1280}}, Shape{"Portrait18by9", {720, 1440}},
                                           Shape{"Portrait19p5by9", {720, 1560}}, Shape{"Portrait20by9", {720, 1600}},
                                           Shape{"Portrait21by9", {720, 1680}}, Shape{"Landscape16by9", {2276, 1280}},
                                           Shape{"Landscape16by10", {2048, 1280}}, Shape{"Landscape4by3", {1707, 1280}},
                                           Shape{"LandscapeNearlySquare", {1320, 1280}, 0.6f},
                                           Shape{"Landscape21by9", {2987, 1280}}),
                         [](const ::testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

class BoardLayoutResize : public MatchFixture {};

// A screen that turns (a phone held sideways and back, a window resized) lays the board out
// afresh each time, and back in portrait every part is where the template puts it.
TEST_F(BoardLayoutResize, TurningTheScreenAndBackRestoresThePortraitLayout) {
  StartMatch(&Gameplay::LocalFourPlayer);
  const char* const paths[] = {"Board",
                               "Content/Dices/Player1",
                               "Content/PlayerNamePanel/Player3",
                               "Content/ProfilePanel/Player2",
                               "Content/YourTurn",
                               "Content/Undo",
                               "Content/BackButton",
                               "Background"};
  std::vector<Box> portrait;
  for (const char* p : paths) portrait.push_back(Drawn(*board->Find(p)));
  for (Vec2 shape : {Vec2{2276, 1280}, Vec2{720, 1680}, Vec2{720, 1280}}) {
    f.backend().canvasSize = shape;
    f.RunFrames(1);
  }
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    Box now = Drawn(*board->Find(paths[i]));
    EXPECT_FLOAT_EQ(now.left, portrait[i].left) << paths[i];
    EXPECT_FLOAT_EQ(now.top, portrait[i].top) << paths[i];
    EXPECT_FLOAT_EQ(now.Width(), portrait[i].Width()) << paths[i];
  }
  f.backend().canvasSize = {2276, 1280};
  f.RunFrames(1);
  EXPECT_GE(Drawn(*board->Find("Board/BoardImage")).Height(), 1100);
}

}  // namespace
}  // namespace pondra::test
