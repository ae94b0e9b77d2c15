#pragma once

#include "accounts/score_manager.h"
#include "app/application.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_controller.h"
#include "platform/headless/headless_fixture.h"

namespace pondra::test {

// A bare main scene: a canvas holding the main menu, its controller and the quit dialog's
// answers, plus the window stack and the score holder, all made by hand. Held as references: a
// test may load another scene, which destroys them.
struct StackFixture {
  HeadlessFixture f;
  World::Scope scope{f.world()};
  Ref<Node> canvas;
  Ref<Node> menu;
  Ref<StackManager> stack;
  Ref<ScoreManager> score;
  Ref<MainScreen> screen;

  StackFixture() {
    RegisterGameComponents();
    World& w = f.world();
    w.Scenes().AddScene({"Splash Screen", "", nullptr});
    w.Scenes().AddScene({"Game Screen", "", nullptr});
    w.Scenes().LoadSceneAsync(1);
    f.RunFrames(1);
    stack = w.Instantiate("Managers/StackManager")->GetComponent<StackManager>();
    score = w.CreateNode("ScoreManager")->AddComponent<ScoreManager>();
    canvas = w.CreateNode("Canvas");
    w.CreateNode("Background", canvas.Get());
    menu = w.CreateNode("MainMenu", canvas.Get());
    canvas->AddComponent<UIController>();
    screen = canvas->AddComponent<MainScreen>();
    f.RunFrames(1);
  }
  Ref<Node> Window(const std::string& name) {
    Node* n = f.world().CreateNode(name, canvas.Get());
    stack->Push(n);
    return n;
  }
};

}  // namespace pondra::test
