#pragma once

#include <vector>

#include "match/board_parts.h"
#include "match/player.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class GameBoardPoint;
class MatchEngine;
class Node;

// The board's computer player: four tactics, each a pure query of the board that takes a seat
// and a die value and returns one token of that seat (or none), and the return of a captured
// token to its yard. It also answers which tokens share a square and gives tokens their drawing
// layers, for the stacking of tokens on one square.
class BoatPerfomance : public ComputerPlayer, public ClassInstance<BoatPerfomance> {
 public:
  void Start() override;

  // ---- tactics, in the order the computer asks them
  Node* FreedomAnyKookari(Player Turn, int Dice);    // a token in the yard
  Node* KillAnyKookari(Player Turn, int Dice);       // a token whose move captures
  Node* SafePositionKookari(Player Turn, int Dice);  // a token landing on a safe square or finishing
  Node* MoveAheadKookari(Player Turn, int Dice);     // the movable token furthest along
  // Freedom (on a six), then capture, then safety, then the furthest along.
  Node* ChooseKookari(Player Turn, int Dice) override;
  // Back to its yard spot in a 0.4 s tween; its index is 0 at once.
  void KilledKookariAtDefaultPosition(Node* Kookari) override;

  // ---- the same square and drawing layers
  // The tokens on the square of `Token` (the offline engine's lists); with Adjust the list holds
  // `Token` itself last, or is empty when it stands alone. The list is this component's own
  // `Temp`, reused by the next query.
  std::vector<Node*>& GetListOfKookariAtSamePosition(Node* Token, bool Adjust) override;
  void GetThroughPlayer1(Node* Token);
  void GetThroughPlayer2(Node* Token);
  void GetThroughPlayer3(Node* Token);
  void GetThroughPlayer4(Node* Token);
  // Back onto the plain point of its square.
  void TakeDefaultPosition(Node* Kookari) override;
  void CreateLayer(Node* Kookari, int Layer, bool Default) override;
  void DestroyLayer(Node* Kookari) override;

  std::vector<Node*> Temp;

 private:
  MatchEngine* Game() const;
  GameBoardPoint* Board() const;
  void GetThrough(int seat, Node* Token);
  mutable Ref<MatchEngine> game_;
  mutable Ref<GameBoardPoint> board_;
};

}  // namespace pondra
