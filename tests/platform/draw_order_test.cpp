#include <gtest/gtest.h>

#include "platform/core/draw_list.h"
#include "test_helpers.h"

namespace pondra {
namespace {

// A board whose tokens carry draw layers, and a dialog opened over it later with a backdrop.
struct Scene {
  Node* board;
  Node* top;  // a token on layer 3 inside the board
  Node* backdrop;
};

Scene Build(World& world, bool group) {
  Node* board = world.CreateNode("Board");
  board->layerGroup = group;
  Node* low = world.CreateNode("Low", board);
  low->drawLayer = 1;
  low->tapArea = TapArea{20, true};
  Node* top = world.CreateNode("Top", board);
  top->drawLayer = 3;
  top->tapArea = TapArea{20, true};
  Node* plain = world.CreateNode("Plain", board);  // no layer: drawn first inside the board
  (void)plain;
  Node* dialog = world.CreateNode("Dialog");
  Node* backdrop = world.CreateNode("Backdrop", dialog);
  backdrop->size = {720, 1280};
  backdrop->image = Image{"backdrop", {}, 1, true};
  return {board, top, backdrop};
}

std::vector<std::string> Order(const World& world) {
  DrawList list;
  BuildDrawList(world, list);
  std::vector<std::string> names;
  for (auto& item : list.items) names.push_back(item.node->Name());
  return names;
}

TEST(DrawOrder, ALayerGroupSortsInsideItselfAndStaysUnderLaterWindowsAndTheirBackdrops) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  Scene s = Build(f.world(), true);
  EXPECT_EQ(Order(f.world()), (std::vector<std::string>{"Board", "Plain", "Low", "Top", "Dialog", "Backdrop"}));
  EXPECT_EQ(HitTest(f.world(), {0, 0}), s.backdrop);
  // Beside its 720 units, in a canvas widened by a wide window, it still takes the taps.
  Node* beside = f.world().CreateNode("Beside", s.board);
  beside->anchoredPosition = {1000, 0, 0};
  beside->tapArea = TapArea{20, true};
  EXPECT_EQ(HitTest(f.world(), {1000, 0}), s.backdrop);
  f.world().Destroy(beside);
  f.RunFrames(1);
  s.backdrop->SetActive(false);
  EXPECT_EQ(HitTest(f.world(), {0, 0}), s.top);
}

TEST(DrawOrder, WithoutAGroupLayersOrderTheWholeScene) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  Scene s = Build(f.world(), false);
  EXPECT_EQ(Order(f.world()), (std::vector<std::string>{"Board", "Plain", "Dialog", "Backdrop", "Low", "Top"}));
  EXPECT_EQ(HitTest(f.world(), {0, 0}), s.top);
}

}  // namespace
}  // namespace pondra
