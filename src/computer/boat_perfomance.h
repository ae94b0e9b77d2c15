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
// and a die value and returns one token of that seat (or none). Where tokens stand belongs to
// the match (match/token_placement.h); the placement names below forward there.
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

  // ---- placement, forwarded to the match's (ReturnTokenToYard and the rest)
  void KilledKookariAtDefaultPosition(Node* Kookari);
  // The tokens on the square of `Token` in this component's own `Temp`, reused by the next query.
  std::vector<Node*>& GetListOfKookariAtSamePosition(Node* Token, bool Adjust);
  void GetThroughPlayer1(Node* Token);
  void GetThroughPlayer2(Node* Token);
  void GetThroughPlayer3(Node* Token);
  void GetThroughPlayer4(Node* Token);
  void TakeDefaultPosition(Node* Kookari);
  void CreateLayer(Node* Kookari, int Layer, bool Default);
  void DestroyLayer(Node* Kookari);

  std::vector<Node*> Temp;

 private:
  MatchEngine* Game() const;
  GameBoardPoint* Board() const;
  void GetThrough(int seat, Node* Token);
  mutable Ref<MatchEngine> game_;
  mutable Ref<GameBoardPoint> board_;
};

}  // namespace pondra
