#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

class Node;

// A window that waits for a room ("Waiting", "RoomCode", "Connecting"). While it shows, the
// board behind it stands quiet: its seat panels (with names that are placeholders until the room
// fills), dice, turn arrow, pulsing rings and the Boost control are hidden, so nothing behind
// the dim backdrop moves or reads as a match under way. A waiting window already showing steps
// aside for it, so that one waiting window shows at a time. Both come back when it goes.
//
// Template: {"type": "WaitingWindow"} on the window's root (optional "Quiet": the board's parts
// to hide, by path from the board "Gameplay", a sibling of the window).
class WaitingWindow : public Component {
 public:
  static constexpr const char* kWaitingWindows[] = {"Waiting", "RoomCode", "Connecting"};

  void Configure(const nlohmann::json& params) override;
  void Start() override;
  void OnDestroy() override;

 private:
  void StepIn();
  void Hide(Node* node);

  std::vector<std::string> quiet_ = {"Content/PlayerNamePanel", "Content/ProfilePanel", "Content/Dices",
                                     "Content/WinCount",        "Content/TurnGlow",     "Content/TimerRing",
                                     "Content/YourTurn",        "Content/Coin Status",  "Content/Undo",
                                     "Board/TurnArrow",         "Board/MoveTokenParent"};
  std::vector<Ref<Node>> hidden_;
  bool steppedIn_ = false;
};

}  // namespace pondra
