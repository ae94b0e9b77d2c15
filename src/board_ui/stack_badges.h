#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

class Node;

// How stacks look. Every square that holds two or more tokens shows a small count badge, so a
// stack reads at a glance however the tokens overlap, and its tokens are drawn narrowed and
// smaller so that the stack stays inside its square (`StackedLook`). Badges are children of
// "Board/Badges" (drawn above the standing tokens, below a moving one) and follow the tokens'
// path indices; a moving token is left to `TokenMotionLook` (whose look runs first) and
// counts where it lands.
//
// Template: {"type": "StackBadges"} on the board window's root, after "TokenMotionLook".
class StackBadges : public Component {
 public:
  static constexpr float kBadgeSize = 22;  // board units
  static constexpr int kBadgeTextSize = 17;

  void Start() override;
  void OnDestroy() override;

 private:
  void BeforeDraw();
  Node* BadgeAt(std::size_t i);

  std::vector<Ref<Node>> tokens_;
  std::vector<Ref<Node>> badges_;
  Ref<Node> parent_;
  int hook_ = 0;
};

}  // namespace pondra
