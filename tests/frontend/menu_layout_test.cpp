#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "booted_game.h"
#include "platform/core/draw_list.h"
#include "platform/core/node.h"

namespace pondra::test {
namespace {

struct Box {
  float left, bottom, right, top;
  bool Overlaps(const Box& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
  bool Inside(const Box& o) const {
    return left >= o.left - 0.01f && right <= o.right + 0.01f && bottom >= o.bottom - 0.01f && top <= o.top + 0.01f;
  }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "[" << b.left << ".." << b.right << " x " << b.bottom << ".." << b.top << "]";
}
Box Drawn(const Node& n) {
  CanvasTransform t = ComputeCanvasTransform(n);
  float w = n.size.x * t.scale.x / 2, h = n.size.y * t.scale.y / 2;
  return {t.position.x - w, t.position.y - h, t.position.x + w, t.position.y + h};
}

struct Shape {
  const char* name;
  Vec2 canvas;
};
void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class MenuShapes : public ::testing::TestWithParam<Shape> {};

// On every shape of screen the menu's background covers the whole screen, its decorative
// circles stand inside a screen longer than the designed one, and the menu's cards and
// buttons stand whole on the screen without covering one another; a landscape screen puts the
// play buttons in a column of their own beside the player's card, a tall one the bottom bar
// at the bottom; the banner stays at the top.
TEST_P(MenuShapes, TheMenuUsesTheWholeScreenAndKeepsItsPartsOnIt) {
  BootedGame game;
  ASSERT_TRUE(game.ok);
  const Vec2 canvas = GetParam().canvas;
  game.f.backend().canvasSize = canvas;
  game.f.RunSeconds(1.5);  // the banner loads after a second
  const Box screen{-canvas.x / 2, -canvas.y / 2, canvas.x / 2, canvas.y / 2};
  Node* background = game.world().Find("Canvas/Background");
  ASSERT_NE(background, nullptr);
  Box back = Drawn(*background);
  EXPECT_TRUE(screen.Inside(back)) << back;
  Node* decor = game.world().Find("Canvas/MainMenu/Decor");
  ASSERT_NE(decor, nullptr);
  // Whole inside along an axis the screen is longer than designed (on the 9:16 design the
  // circles are cut by its sides).
  for (auto& circle : decor->Children()) {
    Box c = Drawn(*circle);
    if (canvas.x > 720) {
      EXPECT_TRUE(c.left >= screen.left && c.right <= screen.right) << circle->Name() << " " << c;
    }
    if (canvas.y > 1280) {
      EXPECT_TRUE(c.bottom >= screen.bottom && c.top <= screen.top) << circle->Name() << " " << c;
    }
  }
  std::vector<std::pair<std::string, Box>> parts;
  for (const char* name : {"Profile", "Logo", "PlayVsComputer", "PlayLocalPlayer", "PlayOnline", "PlayWithFriends", "BottomBar",
                           "DiceStats", "Replays"}) {
    Node* n = game.world().Find(std::string("Canvas/MainMenu/") + name);
    ASSERT_NE(n, nullptr) << name;
    parts.emplace_back(name, Drawn(*n));
    EXPECT_TRUE(parts.back().second.Inside(screen)) << name << " " << parts.back().second;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::size_t j = i + 1; j < parts.size(); ++j) {
      EXPECT_FALSE(parts[i].second.Overlaps(parts[j].second))
          << parts[i].first << " " << parts[i].second << " / " << parts[j].first << " " << parts[j].second;
    }
  }
  const Box& profile = parts[0].second;
  const Box& play = parts[2].second;
  const Box& bottomBar = parts[6].second;
  if (canvas.x >= 1440) {
    EXPECT_GT(play.left, profile.right);  // two columns
  }
  if (canvas.y > 1280) {
    EXPECT_LT(bottomBar.bottom - screen.bottom, 10);
  }
  Node* banner = game.world().Find("AdManager/HouseBanner");
  ASSERT_NE(banner, nullptr);
  EXPECT_NEAR(Drawn(*banner).top, screen.top, 0.01) << Drawn(*banner);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MenuShapes,
                         ::testing::Values(Shape{"Portrait16by9", {720, 1280}}, Shape{"Portrait20by9", {720, 1600}},
                                           Shape{"Portrait21by9", {720, 1680}}, Shape{"Landscape16by9", {2276, 1280}},
                                           Shape{"Landscape4by3", {1707, 1280}}, Shape{"LandscapeNearlySquare", {1320, 1280}}),
                         [](const ::testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

}  // namespace
}  // namespace pondra::test
