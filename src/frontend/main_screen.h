#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

// The main menu's controller and the holder of the match-wide front-end state that the match,
// the results and the window stack read and reset.
class MainScreen : public Component, public ClassInstance<MainScreen> {
 public:
  static MainScreen* instace() { return Instance(); }

  void Awake() override;

  bool IsComputer = false;
  bool IsOnline = false;
  std::string Player1Name, Player2Name, Player3Name, Player4Name;
};

}  // namespace pondra
