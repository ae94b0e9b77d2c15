#pragma once

#include <vector>

#include "match/player.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

class Node;

// The parts of a board window that a match engine drives but that live in the layers above
// it: the move hints and the dice booster (board_ui), the computer player's choice of token
// (computer), and the result collector (results). Where tokens stand is the engine's own
// (match/token_placement.h). Each is a component of the board; the engine
// finds it there by these types, else takes the world's instance of the type, which the part
// registers as well as its own.

class TurnHints : public Component {
 public:
  // The turn arrow at `player`.
  virtual void ShowHelp(Player player) = 0;
  // A bouncing marker over a token that the roll lets move.
  virtual void ShowMoveTokenHint(Node* Token, int Index) = 0;
  virtual void ClearMoveTokenParent() = 0;
};

class ComputerPlayer : public Component {
 public:
  // The token a computer seat moves for `Dice`, its tactics asked in their order (none when the
  // roll has no move).
  virtual Node* ChooseKookari(Player Turn, int Dice) = 0;
};

class FinishLine : public Component {
 public:
  // A token has reached the centre.
  virtual void AddInCollector(Node* Token) = 0;
  // Online: every opponent has left the room, so the player on this phone wins.
  virtual void OpponentLeftRoom() {}
};

class DiceBooster : public Component {
 public:
  // The value bought for the player's next roll, which that roll takes (the booster is then
  // spent); 0 when no value is waiting.
  virtual int TakeBoostedValue() = 0;
  // The booster's button: on at the start of the player's own turn while uses remain, off at
  // other seats' turns and at the player's roll.
  virtual void SetONResetDice() = 0;
  virtual void SetOFFResetDice() = 0;
};

// The world's instance of a part type, and the registration that makes `part` it (unless one
// is live already), as ClassInstance does for a part's own class.
template <class Part>
Part* LivePart() {
  World* w = World::CurrentOrNull();
  return w ? w->GetInstance<Part>() : nullptr;
}
template <class Part>
void RegisterAsLivePart(Part* part) {
  if (World* w = World::CurrentOrNull()) w->RegisterInstance<Part>(part);
}

}  // namespace pondra
