#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/core/ref.h"

namespace pondra {

// The opening animation of a window: its "Content" flies in from StartPosition to the centre
// (0.4 s, ease-out-back) when the window starts. No closing animation is played. Parts of the
// window beside its content that belong to the card ("Followers", paths from the window: the
// More Apps close button) fly in with it, each ending at its own place.
class WindowTransition : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;
  void ShowTransitionIN();

  Ref<Node> Content;
  std::vector<std::string> Followers;
  Vec3 StartPosition{0, -1280, 0};
  Vec3 EndPosition{0, 0, 0};  // kept as set on the template; the content always ends at the centre
  bool TransitionIN = true;
  bool TransitionOUT = false;

 private:
  std::vector<std::pair<Ref<Node>, Vec3>> followers_;  // each with its place at rest
};

}  // namespace pondra
