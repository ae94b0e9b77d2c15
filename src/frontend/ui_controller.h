#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The quit confirmation's two answers, in the main scene.
class UIController : public Component, public ClassInstance<UIController> {
 public:
  static UIController* instace() { return Instance(); }

  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  // At the main menu: quit the game. During an online match: leave the room. During an offline
  // match: back to the main menu, and the dialog and the board leave the stack one frame later.
  void YesQuitGame();
  void NoContinueToGame();
  // "Yes" or "No": closes the dialog on the next frame ("Yes" also the board's stack entry).
  Routine SetOffQuitGame(std::string Status);

  Ref<Node> MainMenu;

 private:
  std::string mainMenuPath_ = "MainMenu";
};

}  // namespace pondra
