#pragma once

#include "platform/core/component.h"

namespace pondra {

// The login scene's start while there is no login: the player plays as a guest, and the main
// scene opens after a short splash.
class SplashScreen : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Start() override;
  // Opens the main scene (index 1) without a login.
  void LoadGameScene();

  double splashSeconds = 1.0;
};

// The guest's display name: the last 8 characters of the device identifier.
std::string GuestName(const std::string& deviceId);

}  // namespace pondra
