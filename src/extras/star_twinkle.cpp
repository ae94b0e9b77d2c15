#include "extras/star_twinkle.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

void StarTwinkle::Configure(const nlohmann::json& params) {
  ReadSetting(params, "period", period);
  ReadSetting(params, "lift", lift);
}

void StarTwinkle::Start() {
  bool up = true;
  for (auto& star : GetNode().Children()) {
    star->ambient = true;  // a bob the window may show at a lower frame rate
    float target = star->anchoredPosition.y + (up ? lift : -lift);
    GetWorld().Tweens().MoveLocalY(*star, target, period).SetLoopPingPong();
    up = !up;
  }
}

}  // namespace pondra
