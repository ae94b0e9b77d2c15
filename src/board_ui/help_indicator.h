#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "match/board_parts.h"
#include "match/player.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class Node;

// The turn arrow (this component's node) and the move hints. The arrow stands beside the die of
// the seat to move, on the side towards the middle of the screen, points at it and bounces away
// from it and back without end, the same size on any screen (a board without the seats' dice:
// below the board for the two lower seats, above it for the upper two, turned 180° for the two
// right-hand seats). `PlaceAgain` follows the dice when the layout moves them. When a roll leaves
// a choice, a bouncing marker stands over each token that can move, drawn over that token where it
// is drawn (in a stack, inside the square), low enough never to cover the token on the next square.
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
  void PlaceAgain();
  // The arrow's width beside a die of this size (canvas units), and the room it takes from the
  // edge of the die at its largest to the far end of its bounce.
  static float ArrowWidth(float dieSize);
  static float RoomBesideDie(float dieSize);
  void StartAnimation();
  void StopAnimation();
  void ShowMoveTokenHint(Node* Token, int Index) override;
  void ClearMoveTokenParent() override;
  void StartAnimationToken(Node* Hint);
  void CreateLayer(Node* Kookari, int Layer);

  Ref<Node> MoveTokenParent;
  Ref<Node> TokenHint;

 private:
  bool PointAtDie(Player player);
  void FollowTokens();

  std::string moveTokenParentPath_ = "MoveTokenParent";
  std::optional<Player> shown_;
  float bounceAway_ = 10;                                // the bounce along x in board units, away from the die
  std::vector<std::pair<Ref<Node>, Ref<Node>>> hinted_;  // each marker and its token
  int hook_ = 0;
};

}  // namespace pondra
