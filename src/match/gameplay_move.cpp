// Square-by-square movement, capture, and the passing of the turn.
#include "board_ui/get_current_index.h"
#include "board_ui/help_indicator.h"
#include "computer/boat_perfomance.h"
#include "frontend/sounds_manager.h"
#include "match/game_board_point.h"
#include "match/gameplay.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "results/win_kookari_collector.h"

namespace pondra {

namespace {
constexpr double kStepSeconds = 0.12;
constexpr double kAutoMoveDelay = 0.5;
}  // namespace

void Gameplay::PlayStepSound() {
  if (SoundsManager* sounds = SoundsManager::instance()) sounds->PlayPlayerStepSound();
}

Routine Gameplay::MovedKookariInDelayed(Node* Token, int Index, bool IsDelayed) {
  if (IsDelayed) co_await WaitForSeconds(kAutoMoveDelay);
  StartRoutine(MoveKookari(Token, Index, 0));
}

Routine Gameplay::MoveKookari(Node* Token, int CurrentIndex, int /*DiceValue*/) {
  if (!IsDice1IsMovable || IsDice1IsMoved) {
    IsDice1IsMovable = false;
    co_return;
  }
  auto seat = Token ? TokenSeat(*Token) : std::nullopt;
  GameBoardPoint* board = Board();
  const std::vector<Vec3>* path = seat && board ? board->PointsOf(*seat) : nullptr;
  if (!path || path->size() < GameBoardPoint::kPathLength || CurrentIndex < 0 || CurrentIndex + Dice1 > 41) {
    // Nothing can walk: give the roll up as a roll without a move, so the match goes on.
    LogError("Gameplay: cannot move token '" + (Token ? Token->Path() : std::string("?")) + "' from index " +
             std::to_string(CurrentIndex) + " by " + std::to_string(Dice1));
    IsDice1IsMoved = true;
    MovableKookari.clear();
    HaveToTurnChange();
    IsDice1IsMovable = false;
    co_return;
  }
  PlayStepSound();
  int index = KookariIndex(Token);
  if (index >= 1 && index <= 40) ReAdjustKookari(Token, index);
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
    if (index == 41) {
      if (SoundsManager* sounds = SoundsManager::instance()) sounds->ReachDestinationSound();
      if (WinKookariCollector* collector = Collector())
        collector->AddInCollector(Token);
      else
        Token->SetActive(false);
      NoTurnChange = true;
    }
  }
  IsDice1IsMoved = true;
  MovableKookari.clear();
  if (index >= 1 && index <= 40) AdjustKookari(Token, index);
  HaveToTurnChange();
  IsDice1IsMovable = false;
}

void Gameplay::IsKillAnyKookari(Node* Kookari, int Index) {
  auto seat = Kookari ? TokenSeat(*Kookari) : std::nullopt;
  if (!seat) return;
  std::vector<Node*> captured = IsGoingToKilled(*seat, Index);
  if (captured.empty()) return;
  NoTurnChange = true;
  BoatPerfomance* boat = Boat();
  for (Node* token : captured) {
    if (SoundsManager* sounds = SoundsManager::instance()) sounds->PlayKillSound();
    if (boat)
      boat->KilledKookariAtDefaultPosition(token);
    else
      SetKookariIndex(token, 0);
  }
}

std::vector<Node*> Gameplay::IsGoingToKilled(Player seat, int Index) {
  std::vector<Node*> captured;
  if (!IsSeat(seat) || Index < 1 || Index > 36 || (Index - 1) % 5 == 0) return captured;
  // The other seats in the order the capture table looks at them.
  static const int kOrder[kSeatCount][3] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {1, 2, 0}};
  int mover = SeatNumber(seat);
  for (int other : kOrder[mover]) {
    int o = ((other - mover) * 10 % 40 + 40) % 40;
    for (Node* token : TokensOf(static_cast<Player>(other))) {
      int j = KookariIndex(token);
      if (j >= 1 && j <= 35 && (Index == j + o || Index == j + o - 40)) captured.push_back(token);
    }
  }
  return captured;
}

std::vector<Node*> Gameplay::Player1IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player1, Index); }
std::vector<Node*> Gameplay::Player2IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player2, Index); }
std::vector<Node*> Gameplay::Player3IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player3, Index); }
std::vector<Node*> Gameplay::Player4IsGoingToKilled(int Index) { return IsGoingToKilled(Player::Player4, Index); }

void Gameplay::HaveToTurnChange() {
  if (MatchMode* mode = Mode()) {
    mode->HaveToTurnChange();
    return;
  }
  if (IsDice1IsMoved && !NoTurnChange) {
    PlayerTurn = NextSeat(PlayerTurn);
    ResetAllElement();
  } else if (NoTurnChange && IsDice1IsMoved) {
    ResetAllElement();
  }
}

void Gameplay::ResetAllElement() {
  SkipThosePlayerWhoWin();
  NoTurnChange = false;
  Dice1 = 0;
  NormalKookari(MovableKookari);
  MovableKookari.clear();
  IsDice1IsMovable = false;
  IsDice1IsMoved = false;
  if (IsPlayingAsBoat && !IsGameOver) StartRoutine(DriveBoatTurn(PlayerTurn));
}

void Gameplay::SkipThosePlayerWhoWin() {
  if (MatchMode* mode = Mode()) {
    mode->SkipThosePlayerWhoWin();
    return;
  }
  // At most one round: when every seat is marked finished the turn stays where it is rather
  // than searching for ever.
  Player seat = PlayerTurn;
  for (int i = 0; i < kSeatCount && IsPlayerWin(seat); ++i) seat = NextSeat(seat);
  if (!IsPlayerWin(seat)) PlayerTurn = seat;
  if (IsPlayingAsBoat && Runner) Runner.Stop();
  ShowTurn();
  GiveButtonEnable();
  if (MatchIsOnline()) StartPlayerTimer(PlayerTurn);
}

}  // namespace pondra
