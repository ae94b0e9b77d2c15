#include "results/confetti_fall.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

void ConfettiFall::Configure(const nlohmann::json& params) {
  ReadSetting(params, "top", top);
  ReadSetting(params, "bottom", bottom);
  ReadSetting(params, "speed", speed);
  ReadSetting(params, "sway", sway);
}

void ConfettiFall::Start() {
  std::size_t k = 0;
  for (auto& bit : GetNode().Children()) {
    bit->ambient = true;
    // Paces and sway phases spread by the bit's place in the list: no two fall in step.
    bits_.push_back({bit->anchoredPosition, 1.0f + 0.17f * static_cast<float>(k % 5), 0.9f * static_cast<float>(k)});
    ++k;
  }
}

void ConfettiFall::Update() {
  since_ += GetWorld().DeltaTime();
  const float range = top - bottom;
  if (range <= 0) return;
  const auto t = static_cast<float>(since_);
  std::size_t k = 0;
  for (auto& child : GetNode().Children()) {
    if (k >= bits_.size()) break;
    const Bit& bit = bits_[k++];
    // Down from its place, round to the top again past the bottom.
    float fallen = std::fmod(top - bit.start.y + speed * bit.pace * t, range);
    child->anchoredPosition.y = top - fallen;
    child->anchoredPosition.x = bit.start.x + sway * std::sin(2.1f * t + bit.phase);
    child->rotationZ = std::fmod(child->rotationZ + 90.0f * bit.pace * static_cast<float>(GetWorld().DeltaTime()), 360.0f);
  }
}

}  // namespace pondra
