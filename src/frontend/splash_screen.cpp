#include "frontend/splash_screen.h"

#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "frontend/stack_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/world.h"

namespace pondra {

std::string GuestName(const std::string& deviceId) {
  // A 12-character identifier yields its characters from index 4 on; the size test keeps the
  // unsigned subtraction from wrapping on a shorter one.
  return deviceId.size() <= 8 ? deviceId : deviceId.substr(deviceId.size() - 8);
}

void SplashScreen::Configure(const nlohmann::json& params) { ReadSetting(params, "splashSeconds", splashSeconds); }

void SplashScreen::Start() {
  Invoke("LoadGameScene", splashSeconds, [this] { LoadGameScene(); });
}

void SplashScreen::LoadGameScene() {
  if (auto* stack = StackManager::Instance(); stack && stack->user_id.empty() && stack->UserName.empty()) {
    stack->UserName = GuestName(GetWorld().DeviceId());
    if (auto* score = ScoreManager::instace()) score->LoginType = "Guest";
  }
  GetWorld().Scenes().LoadSceneAsync(1);
}

}  // namespace pondra
