#pragma once
// What another controller changes in a match that keeps the offline rules: who rolls when a
// die is pressed, what a tapped token does, and who passes the turn. Offline, Gameplay does all
// of it itself; the online controller plugs in here and shares every rule (roll, movability,
// movement, capture, stacking, finishing) with it.
#include "match/player.h"

namespace pondra {

class Node;

class MatchMode {
 public:
  virtual ~MatchMode() = default;
  virtual void PressDice(Player seat) = 0;                 // a die button was pressed
  virtual void TapToken(Node& token, int index) = 0;       // a token of the seat to move was tapped
  virtual void HaveToTurnChange() = 0;                     // a roll or a move is over
  virtual void SkipThosePlayerWhoWin() = 0;                // the turn reset's end of roll
};

}  // namespace pondra
