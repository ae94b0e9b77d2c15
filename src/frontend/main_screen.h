#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The main menu's controller and the holder of the match-wide front-end state that the match,
// the results and the window stack read and reset.
class MainScreen : public Component, public ClassInstance<MainScreen> {
 public:
  static MainScreen* instace() { return Instance(); }

  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  // The quit confirmation ("Confirmation"), pushed over whatever shows.
  void AskForConfirmation();
  // Between matches: not online, not against the computer, no seat names.
  void ResetMatchState();

  Ref<Node> QuitGame;
  Ref<Node> MainMenu;
  Ref<Node> GameplayWindow;  // the board made by InitializeGameplay
  bool IsComputer = false;
  bool IsOnline = false;
  std::string Player1Name, Player2Name, Player3Name, Player4Name;

 private:
  std::string mainMenuPath_ = "MainMenu";
};

}  // namespace pondra
