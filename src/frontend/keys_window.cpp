#include "frontend/keys_window.h"

#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_helpers.h"
#include "platform/core/input_state.h"
#include "platform/core/node.h"
#include "platform/core/scene_manager.h"
#include "platform/core/world.h"

namespace pondra {

void OpenKeysWindow() {
  MainScreen* menu = MainScreen::instace();
  if (!menu) return;
  if (Node* window = menu->OpenWindow("MainMenu/Keys", "Keys", true)) BindButton(window, "Content/Close", CloseTopWindow);
}

void ToggleKeysWindow() {
  StackManager* stack = StackManager::Instance();
  if (stack && !stack->IsEmpty())
    if (Node* top = stack->Peek(); top && top->Name() == "Keys") return PopAndDestroy(*stack);
  OpenKeysWindow();
}

void KeysWindow::Update() {
  World& world = GetWorld();
  if (world.Scenes().ActiveSceneName() != "Game Screen") return;
  for (const std::string& key : world.Input().KeysThisFrame())
    if (key == "f1" || (key == "?" && !world.FocusedInput())) {
      ToggleKeysWindow();
      return;
    }
}

}  // namespace pondra
