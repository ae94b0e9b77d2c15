#pragma once
// The window for playing with friends ("MainMenu/CreateOrJoin"): choose two or four players,
// then create a private room (its code is shown to pass on) or join one by its code.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// Template: {"type": "CreateOrJoinGame", "TwoPlayer": path, "FourPlayer": path, "SelectTick":
// [two paths], "CloseBtn": path, "CreateButton": path, "JoinButton": path,
// "UnSelected": picture, "Selected": picture}.
class CreateOrJoinGame : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  void SelectGame(int Mode);
  void CreateGame();
  void JoinGame();
  void CloseButton();

  Ref<Node> TwoPlayer, FourPlayer, CloseBtn, CreateButton, JoinButton;
  std::string UnSelected = "tick_off", Selected = "tick_on";
  std::vector<Ref<Node>> SelectTick;
  int SelectModePlayer = 1;

 private:
  // The connection test of both buttons: without it a reconnect is asked for and nothing else.
  bool Connected();
  std::string twoPath_, fourPath_, closePath_, createPath_, joinPath_;
  std::vector<std::string> tickPaths_;
};

}  // namespace pondra
