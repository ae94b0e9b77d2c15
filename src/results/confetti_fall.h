#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"

namespace pondra {

// The win card's confetti: every child bit falls down the card, sways a little and spins,
// each at its own pace, and starts again at the top when it reaches the bottom. The bits are
// decoration (`ambient`), so a still result screen draws them at the window's lower rate.
//
// Template: {"type": "ConfettiFall", "top": 420, "bottom": -440, "speed": 150} on the node
// holding the bits (its own units: the card's, when it sits at the card's centre).
class ConfettiFall : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Start() override;
  void Update() override;

  float top = 420;
  float bottom = -440;
  float speed = 150;  // units a second, for the slowest bit
  float sway = 10;    // units either side

 private:
  struct Bit {
    Vec3 start;
    float pace = 1;
    float phase = 0;
  };
  std::vector<Bit> bits_;
  double since_ = 0;
};

}  // namespace pondra
