#include "computer/boat_perfomance.h"

#include "match/board_lookup.h"
#include "match/game_board_point.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "match/stack_layout.h"
#include "match/token_placement.h"
#include "platform/core/node.h"

namespace pondra {

void BoatPerfomance::Start() {
  RegisterAsInstance();
  RegisterAsLivePart<ComputerPlayer>(this);
}

MatchEngine* BoatPerfomance::Game() const { return BoardComponent<MatchEngine>(GetNode(), game_); }
GameBoardPoint* BoatPerfomance::Board() const { return BoardComponent<GameBoardPoint>(GetNode(), board_); }

// ---------------------------------------------------------------- tactics

Node* BoatPerfomance::ChooseKookari(Player Turn, int Dice) {
  // The first tactic with a candidate wins, so on a 6 a token in the yard comes out even if
  // another could hit. With a 3 and every token in the yard, all tactics pass them over and the
  // result is null.
  Node* chosen = nullptr;
  if (Dice == 6) chosen = FreedomAnyKookari(Turn, 6);
  if (!chosen) chosen = KillAnyKookari(Turn, Dice);
  if (!chosen) chosen = SafePositionKookari(Turn, Dice);
  if (!chosen) chosen = MoveAheadKookari(Turn, Dice);
  return chosen;
}

Node* BoatPerfomance::FreedomAnyKookari(Player Turn, int /*Dice*/) {
  MatchEngine* game = Game();
  if (!game || !IsSeat(Turn)) return nullptr;
  for (Node* token : game->TokensOf(Turn))
    if (GameBoardPoint::IsInYard(KookariIndex(token))) return token;
  return nullptr;
}

Node* BoatPerfomance::KillAnyKookari(Player Turn, int Dice) {
  MatchEngine* game = Game();
  if (!game || !IsSeat(Turn)) return nullptr;
  for (Node* token : game->TokensOf(Turn)) {
    int i = KookariIndex(token);
    if (!GameBoardPoint::IsInYard(i) && !game->IsGoingToKilled(Turn, i + Dice).empty()) return token;
  }
  return nullptr;
}

Node* BoatPerfomance::SafePositionKookari(Player Turn, int Dice) {
  MatchEngine* game = Game();
  if (!game || !IsSeat(Turn)) return nullptr;
  for (Node* token : game->TokensOf(Turn)) {
    int i = KookariIndex(token);
    int t = i + Dice;
    if (!GameBoardPoint::IsInYard(i) && (GameBoardPoint::IsAtCentre(t) || GameBoardPoint::IsSafeIndex(t))) return token;
  }
  return nullptr;
}

Node* BoatPerfomance::MoveAheadKookari(Player Turn, int Dice) {
  MatchEngine* game = Game();
  if (!game || !IsSeat(Turn)) return nullptr;
  Node* best = nullptr;
  int bestIndex = 0;
  for (Node* token : game->TokensOf(Turn)) {
    int i = KookariIndex(token);
    if (GameBoardPoint::IsInYard(i) || GameBoardPoint::Overshoots(i, Dice)) continue;
    if (!best || i > bestIndex) {
      best = token;
      bestIndex = i;
    }
  }
  return best;
}

// ---------------------------------------------------------------- placement, the engine's own

void BoatPerfomance::KilledKookariAtDefaultPosition(Node* Kookari) {
  if (GameBoardPoint* board = Board(); Kookari && board) ReturnTokenToYard(GetWorld(), *board, *Kookari);
}

std::vector<Node*>& BoatPerfomance::GetListOfKookariAtSamePosition(Node* Token, bool Adjust) {
  auto* game = Game();  // the board's controller
  if (!Token || !game) {
    Temp.clear();
    return Temp;
  }
  SeatTokenLists lists{&game->Player1Token, &game->Player2Token, &game->Player3Token, &game->Player4Token};
  ListTokensOnSameSquare(lists, *Token, Adjust, Temp);
  return Temp;
}

void BoatPerfomance::GetThrough(int seat, Node* Token) {
  MatchEngine* game = Game();
  if (!game || !Token) return;
  SeatTokenLists lists{&game->Player1Token, &game->Player2Token, &game->Player3Token, &game->Player4Token};
  AppendTokensOnSameSquare(lists, *Token, seat, KookariIndex(Token), Temp);
}

// These four append to Temp without clearing it, so earlier results stay in the list.
void BoatPerfomance::GetThroughPlayer1(Node* Token) { GetThrough(0, Token); }
void BoatPerfomance::GetThroughPlayer2(Node* Token) { GetThrough(1, Token); }
void BoatPerfomance::GetThroughPlayer3(Node* Token) { GetThrough(2, Token); }
void BoatPerfomance::GetThroughPlayer4(Node* Token) { GetThrough(3, Token); }

void BoatPerfomance::TakeDefaultPosition(Node* Kookari) {
  if (GameBoardPoint* board = Board(); Kookari && board) PlaceTokenOnSquarePoint(GetWorld(), *board, *Kookari);
}

void BoatPerfomance::CreateLayer(Node* Kookari, int Layer, bool Default) {
  if (Kookari) SetTokenLayer(*Kookari, Layer, Default);
}

void BoatPerfomance::DestroyLayer(Node* Kookari) {
  if (Kookari) ClearTokenLayer(*Kookari);
}

}  // namespace pondra
