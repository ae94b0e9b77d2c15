#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

class MatchEngine;
class Node;

// Keyboard play on a board: space or enter rolls for the seat to move, the keys 1 to 4 choose
// that seat's token of the number, and the arrow keys walk a selection over the tokens the roll
// can move, which enter then chooses. Every key goes through the same checks as a tap: the die
// must be interactable and reachable (no window over it), the token's tap area enabled and not
// covered, and the match refuses the move exactly as it refuses a tap. The back key stays Escape.
//
// Template: {"type": "KeyboardPlay"} on the board's root (the node of its match controller).
class KeyboardPlay : public Component {
 public:
  void Update() override;
  void OnDisable() override { ClearSelection(); }

  // The token the arrow keys have selected (null when none).
  Node* Selected() const { return selected_.Get(); }

 private:
  void Roll(MatchEngine& game);
  void Choose(MatchEngine& game, Node* token);
  void MoveSelection(MatchEngine& game, int step);
  void ClearSelection();
  bool ChoicePending(const MatchEngine& game) const;
  bool Reachable(const Node& node) const;

  Ref<Node> selected_;
  Ref<Node> marker_;
};

}  // namespace pondra
