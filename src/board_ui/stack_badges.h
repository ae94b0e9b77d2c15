#pragma once

#include <optional>
#include <vector>

#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "match/player.h"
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

  // A token with what a frame reads of it that does not change: its seat (by its tag), its
  // number and its path index component, so a frame makes no search by type or name.
  // What the last lay-out saw of a token: gone, hidden, moving, or standing at an index and x
  // with the drawn offset and scale it was left with.
  struct Seen {
    int state = -1;
    int index = 0;
    float x = 0, offsetX = 0, offsetY = 0, scale = 0;
    bool operator==(const Seen&) const = default;
  };
  struct Watched {
    Ref<Node> token;
    Ref<GetCurrentIndex> index;
    std::optional<Player> seat;
    int number = 0;
    Seen seen;
  };

  Seen SeenNow(const Watched& w);

  std::vector<Watched> tokens_;
  Ref<GameBoardPoint> points_;
  std::vector<Ref<Node>> badges_;
  Ref<Node> parent_;
  int hook_ = 0;
};

}  // namespace pondra
