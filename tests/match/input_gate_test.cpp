/*
 * Checks that a timed block on UI input stops both a tap and a named press, then lifts by itself.
 * Buttons append their names to a shared list, so a single entry at the end shows that the earlier
 * attempts reached no listener.
 */
#include <gtest/gtest.h>

#include "match/input_controller.h"
#include "platform/headless/headless_fixture.h"

namespace pondra {
namespace {

class InputGate : public ::testing::Test {
 protected:
  InputGate() : scope(f.world()) {}
  Node* MakeButton(const std::string& name, Vec3 at) {
    Node* n = f.world().CreateNode(name);
    n->anchoredPosition = at;
    n->size = {100, 60};
    n->button = Button{};
    n->button->AddListener([this, name] { clicks.push_back(name); });
    return n;
  }
  HeadlessFixture f;
  // Declared after the fixture because it is built from the fixture's world.
  World::Scope scope;
  std::vector<std::string> clicks;
};

TEST_F(InputGate, InputControllerGatesTheUiForADelay) {
  MakeButton("Play", {0, 0, 0});
  auto* gate = f.world().CreateNode("InputController")->AddComponent<InputController>();
  f.RunFrames(1);
  EXPECT_EQ(InputController::instace(), gate);
  gate->DisableInput(1.0);
  f.TapAt(0, 0);
  EXPECT_FALSE(f.Press("Play"));
  f.RunSeconds(0.9);
  EXPECT_FALSE(f.world().Input().UiEnabled());
  // Together with the 0.9 s before, this passes the 1.0 s mark.
  f.RunSeconds(0.2);
  EXPECT_TRUE(f.world().Input().UiEnabled());
  f.TapAt(0, 0);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play"}));
}

}  // namespace
}  // namespace pondra
