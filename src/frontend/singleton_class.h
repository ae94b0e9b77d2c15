#pragma once

#include <string>

#include "platform/core/component.h"

namespace pondra {

// Creates the persistent managers once, when the scene object carrying it is created: for each
// of the seven, in order, a manager is made from its template only if no object has its tag.
// A manager whose template is missing is logged and skipped.
class SingletonClass : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  std::string soundManagerInstance = "Managers/SoundsManager";
  std::string scoreManagerInstance = "Managers/ScoreManager";
  std::string InputControllerInstance = "Managers/InputController";
  std::string admobManagerInstance = "Managers/AdManager";
  std::string StackManager = "Managers/StackManager";
  std::string MultiPlayerManager = "Managers/MultiplayerManager";
  std::string DailyRewardManager = "Managers/DailyReward";
};

}  // namespace pondra
