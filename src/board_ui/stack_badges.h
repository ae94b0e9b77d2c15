#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

class Node;

// A small count badge on every square that holds two or more tokens, so a stack reads at a
// glance however the tokens overlap. Badges are children of "Board/Badges" (drawn above the
// standing tokens, below a moving one) and follow the tokens' path indices.
//
// Template: {"type": "StackBadges"} on the board window's root.
class StackBadges : public Component {
 public:
  void Start() override;
  void Update() override;

 private:
  Node* BadgeAt(std::size_t i);

  std::vector<Ref<Node>> tokens_;
  std::vector<Ref<Node>> badges_;
  Ref<Node> parent_;
};

}  // namespace pondra
