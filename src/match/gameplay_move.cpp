// Square-by-square movement, capture, and the passing of the turn.
#include "match/board_parts.h"
#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "match/match_context.h"
#include "match/match_engine.h"
#include "match/token_placement.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
constexpr double kStepSeconds = 0.12;
constexpr double kAutoMoveDelay = 0.5;
}  // namespace

void MatchEngine::PlayStepSound() { Context().PlaySound(MatchSound::Step); }

// The walk runs as a routine of its own, so this one ends as soon as it has started it. During the
// delay the roll is already claimed, and HowManyDiceMovable refuses a second request.
Routine MatchEngine::MovedKookariInDelayed(Node* Token, int Index, bool IsDelayed) {
  if (IsDelayed) co_await WaitForSeconds(kAutoMoveDelay);
  StartRoutine(MoveKookari(Token, Index, 0));
}

Routine MatchEngine::MoveKookari(Node* Token, int CurrentIndex, int /*DiceValue*/) {
  if (!IsDice1IsMovable || IsDice1IsMoved) {
    IsDice1IsMovable = false;
    co_return;
  }
  auto seat = Token ? TokenSeat(*Token) : std::nullopt;
  GameBoardPoint* board = Board();
  const std::vector<Vec3>* path = seat && board ? board->PointsOf(*seat) : nullptr;
  if (!path || path->size() < GameBoardPoint::kPathLength || CurrentIndex < 0 ||
      GameBoardPoint::Overshoots(CurrentIndex, Dice1)) {
    // Nothing can walk: give the roll up as a roll without a move, so the match goes on.
    LogError("Gameplay: cannot move token '" + (Token ? Token->Path() : std::string("?")) + "' from index " +
             std::to_string(CurrentIndex) + " by " + std::to_string(Dice1));
    IsDice1IsMoved = true;
    MovableKookari.clear();
    HaveToTurnChange();
    IsDice1IsMovable = false;
    co_return;
  }
  if (!Log.rolls.empty()) Log.rolls.back().token = TokenNumber(Token->Name());
  PlayStepSound();
  int index = KookariIndex(Token);
  if (GameBoardPoint::IsOnTrack(index)) ReAdjustKookari(Token, index);
  auto& tweens = GetWorld().Tweens();
  if (CurrentIndex == 0) {
    tweens.MoveAnchored(*Token, (*path)[0], kStepSeconds);
    co_await WaitForSeconds(kStepSeconds);
    index = KookariIndex(Token) + 1;
    SetKookariIndex(Token, index);
    IsKillAnyKookari(Token, index);
  } else {
    int steps = Dice1;
    for (int s = 0; s < steps; ++s) {
      PlayStepSound();
      tweens.MoveAnchored(*Token, (*path)[static_cast<std::size_t>(CurrentIndex + s)], kStepSeconds);
      co_await WaitForSeconds(kStepSeconds);
    }
    index = KookariIndex(Token) + steps;  // the roll this walk was accepted for
    SetKookariIndex(Token, index);
    IsKillAnyKookari(Token, index);
    if (GameBoardPoint::IsAtCentre(index)) {
      Context().PlaySound(MatchSound::ReachDestination);
      if (FinishLine* collector = Collector())
        collector->AddInCollector(Token);
      else
        Token->SetActive(false);
      NoTurnChange = true;
    }
  }
  IsDice1IsMoved = true;
  MovableKookari.clear();
  if (GameBoardPoint::IsOnTrack(index)) AdjustKookari(Token, index);
  HaveToTurnChange();
  IsDice1IsMovable = false;
}

void MatchEngine::IsKillAnyKookari(Node* Kookari, int Index) {
  auto seat = Kookari ? TokenSeat(*Kookari) : std::nullopt;
  if (!seat) return;
  std::vector<Node*> captured = IsGoingToKilled(*seat, Index);
  if (captured.empty()) return;
  NoTurnChange = true;
  GameBoardPoint* board = Board();
  for (Node* token : captured) {
    Context().PlaySound(MatchSound::Kill);
    if (board)
      ReturnTokenToYard(GetWorld(), *board, *token);
    else
      SetKookariIndex(token, 0);
  }
}

std::vector<Node*> MatchEngine::IsGoingToKilled(Player seat, int Index) {
  std::vector<Node*> captured;
  if (!IsSeat(seat) || !GameBoardPoint::IsOnRing(Index) || GameBoardPoint::IsSafeIndex(Index)) return captured;
  // The other seats in the order the capture table looks at them.
  static const int kOrder[kSeatCount][3] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {1, 2, 0}};
  int mover = SeatNumber(seat);
  for (int other : kOrder[mover]) {
    // Each seat counts from its own start, so the other token's index is shifted into the mover's
    // count. With a shift of 9 on a ring of 36, a token at its index 4 is met at the mover's 13,
    // and one at 30 is met at 39 - 36 = 3.
    int o = GameBoardPoint::RingWrap((other - mover) * GameBoardPoint::kSeatSpacing);
    for (Node* token : TokensOf(static_cast<Player>(other))) {
      int j = KookariIndex(token);
      // A token on its turn-in square stands on a safe square: only those before it are taken.
      if (j >= 1 && j < GameBoardPoint::kTurnInIndex && (Index == j + o || Index == j + o - GameBoardPoint::kRingSquares))
        captured.push_back(token);
    }
  }
  return captured;
}

std::vector<Node*> MatchEngine::Player1IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player1, Index); }
std::vector<Node*> MatchEngine::Player2IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player2, Index); }
std::vector<Node*> MatchEngine::Player3IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player3, Index); }
std::vector<Node*> MatchEngine::Player4IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player4, Index); }

// Both branches end the roll; only the first passes the turn on. Before the roll counts as moved,
// the call has no effect.
void MatchEngine::HaveToTurnChange() {
  if (IsDice1IsMoved && !NoTurnChange) {
    PlayerTurn = NextSeat(PlayerTurn);
    ResetAllElement();
  } else if (NoTurnChange && IsDice1IsMoved) {
    ResetAllElement();
  }
}

void MatchEngine::TimeOutTurn() {
  // A timed-out turn is logged as a roll of 0 with token 0.
  Log.rolls.push_back({SeatNumber(PlayerTurn), 0, 0});
  IsDice1IsMovable = false;
  // Cleared so that a six already rolled does not let the seat keep its turn.
  NoTurnChange = false;
  IsDice1IsMoved = true;
  NormalKookari(MovableKookari);  // no move hint outlives the turn
  MovableKookari.clear();
  HaveToTurnChange();
}

void MatchEngine::ResetAllElement() {
  SkipThosePlayerWhoWin();
  NoTurnChange = false;
  Dice1 = 0;
  NormalKookari(MovableKookari);
  MovableKookari.clear();
  IsDice1IsMovable = false;
  IsDice1IsMoved = false;
  // The hook and the context come last, when the next seat is chosen and the roll state is
  // cleared, so either can begin a new roll.
  OnTurnReset();
  Context().OnMoveCompleted(*this);
}

void MatchEngine::SkipThosePlayerWhoWin() {
  // At most one round: when every seat is marked finished the turn stays where it is rather
  // than searching for ever.
  Player seat = PlayerTurn;
  for (int i = 0; i < kSeatCount && IsPlayerWin(seat); ++i) seat = NextSeat(seat);
  if (!IsPlayerWin(seat)) PlayerTurn = seat;
  OnSeatChosen();
  ShowTurn();
  GiveButtonEnable();
  if (IsOnline()) StartPlayerTimer(PlayerTurn);
}

}  // namespace pondra
