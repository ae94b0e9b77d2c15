#pragma once

#include <string>
#include <utility>
#include <vector>

#include "match/board_parts.h"
#include "match/player.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class Node;

// The turn arrow (this component's node) and the move hints. The arrow sits below the board for
// the two lower seats and above it for the upper two, turned 180° for the two right-hand seats,
// and bounces sideways without end. When a roll leaves a choice, a bouncing marker stands over
// each token that can move, drawn over that token where it is drawn (in a stack, inside the
// square), low enough never to cover the token on the next square.
//
// Template: {"type": "HelpIndicator", "MoveTokenParent": path from the arrow's parent}.
class HelpIndicator : public TurnHints, public ClassInstance<HelpIndicator> {
 public:
  static HelpIndicator* instace() { return Instance(); }
  static constexpr int kHintLayer = 6;

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void ShowHelp(Player player) override;
  void StartAnimation();
  void StopAnimation();
  void ShowMoveTokenHint(Node* Token, int Index) override;
  void ClearMoveTokenParent() override;
  void StartAnimationToken(Node* Hint);
  void CreateLayer(Node* Kookari, int Layer);

  Ref<Node> MoveTokenParent;
  Ref<Node> TokenHint;

 private:
  void FollowTokens();

  std::string moveTokenParentPath_ = "MoveTokenParent";
  std::vector<std::pair<Ref<Node>, Ref<Node>>> hinted_;  // each marker and its token
  int hook_ = 0;
};

}  // namespace pondra
