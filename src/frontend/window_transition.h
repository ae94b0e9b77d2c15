#pragma once

#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/core/ref.h"

namespace pondra {

// The opening animation of a window: its "Content" flies in from StartPosition to the centre
// (0.4 s, ease-out-back) when the window starts. No closing animation is played.
class WindowTransition : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;
  void ShowTransitionIN();

  Ref<Node> Content;
  Vec3 StartPosition{0, -1280, 0};
  Vec3 EndPosition{0, 0, 0};  // kept as set on the template; the content always ends at the centre
  bool TransitionIN = true;
  bool TransitionOUT = false;
};

}  // namespace pondra
