#include "computer/boat_perfomance.h"

#include "match/board_lookup.h"
#include "match/game_board_point.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "match/stack_layout.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
constexpr double kReturnSeconds = 0.4;
}

void BoatPerfomance::Start() {
  RegisterAsInstance();
  RegisterAsLivePart<ComputerPlayer>(this);
}

MatchEngine* BoatPerfomance::Game() const { return BoardComponent<MatchEngine>(GetNode(), game_); }
GameBoardPoint* BoatPerfomance::Board() const { return BoardComponent<GameBoardPoint>(GetNode(), board_); }

// ---------------------------------------------------------------- tactics

Node* BoatPerfomance::ChooseKookari(Player Turn, int Dice) {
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

void BoatPerfomance::KilledKookariAtDefaultPosition(Node* Kookari) {
  if (!Kookari) return;
  auto seat = PlayerFromTag(Kookari->Tag());
  int number = TokenNumber(Kookari->Name());
  GameBoardPoint* board = Board();
  Vec3 spot;
  if (!seat || number == 0 || !board || !board->PositionOf(*seat, number, 0, spot)) return;
  GetWorld().Tweens().MoveAnchored(*Kookari, spot, kReturnSeconds);
  SetKookariIndex(Kookari, 0);
}

// ---------------------------------------------------------------- the same square

std::vector<Node*>& BoatPerfomance::GetListOfKookariAtSamePosition(Node* Token, bool Adjust) {
  Temp.clear();
  if (!Token) return Temp;
  if (auto seat = PlayerFromTag(Token->Tag())) GetThrough(SeatNumber(*seat), Token);
  if (!Temp.empty() && Adjust) Temp.push_back(Token);
  return Temp;
}

void BoatPerfomance::GetThrough(int seat, Node* Token) {
  MatchEngine* game = Game();
  if (!game || !Token) return;
  SeatTokenLists lists{&game->Player1Token, &game->Player2Token, &game->Player3Token, &game->Player4Token};
  AppendTokensOnSameSquare(lists, *Token, seat, KookariIndex(Token), Temp);
}

void BoatPerfomance::GetThroughPlayer1(Node* Token) { GetThrough(0, Token); }
void BoatPerfomance::GetThroughPlayer2(Node* Token) { GetThrough(1, Token); }
void BoatPerfomance::GetThroughPlayer3(Node* Token) { GetThrough(2, Token); }
void BoatPerfomance::GetThroughPlayer4(Node* Token) { GetThrough(3, Token); }

void BoatPerfomance::TakeDefaultPosition(Node* Kookari) {
  if (!Kookari) return;
  auto seat = PlayerFromTag(Kookari->Tag());
  GameBoardPoint* board = Board();
  int index = KookariIndex(Kookari);
  Vec3 at;
  // Only squares on the path: a yard token has no "square" to return to here.
  if (!seat || !board || index < 1 || !board->PositionOf(*seat, TokenNumber(Kookari->Name()), index, at)) return;
  // A step tween that ends in this frame would otherwise put the token back after the layout.
  GetWorld().Tweens().CancelAll(*Kookari);
  Kookari->anchoredPosition = at;
}

void BoatPerfomance::CreateLayer(Node* Kookari, int Layer, bool Default) {
  if (!Kookari) return;
  if (!Kookari->drawLayer && !Default) return;  // no layer to change
  Kookari->drawLayer = Layer;
}

void BoatPerfomance::DestroyLayer(Node* Kookari) {
  if (Kookari) Kookari->drawLayer.reset();
}

}  // namespace pondra
