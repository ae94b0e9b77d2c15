// The computer seats' turns: 2.0 s after the turn starts the seat rolls through the ordinary
// roll; 1.0 s later it picks a token by its tactics and uses the ordinary move.
#include "match/board_parts.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
constexpr double kRollDelay = 2.0;
constexpr double kChoiceDelay = 1.0;
}  // namespace

void Gameplay::OnRollHasMove(Player seat) {
  if (IsPlayerAsBoat(seat)) Runner = StartRoutine(DriveBoatKookari());
}

void Gameplay::OnTurnReset() {
  if (IsPlayingAsBoat && !IsGameOver) StartRoutine(DriveBoatTurn(PlayerTurn));
}

void Gameplay::OnSeatChosen() {
  if (IsPlayingAsBoat && Runner) Runner.Stop();
}

Routine Gameplay::DriveBoatTurn(Player Turn) {
  co_await WaitForSeconds(kRollDelay);
  switch (Turn) {
    case Player::Player2: RollDicePlayer2(); break;
    case Player::Player3: RollDicePlayer3(); break;
    case Player::Player4: RollDicePlayer4(); break;
    case Player::Player1: break;  // the person rolls with the dice button
  }
}

Routine Gameplay::DriveBoatKookari() {
  co_await WaitForSeconds(kChoiceDelay);
  if (IsPlayerHasPossibleDice(Dice1) && !IsDice1IsMoved && PlayerTurn != Player::Player1) {
    IsDice1IsMovable = true;
    StartRoutine(MoveDiceKookari(Dice1));
  }
}

Routine Gameplay::MoveDiceKookari(std::int32_t Dice) {
  Player s = PlayerTurn;
  ComputerPlayer* boat = Boat();
  Node* chosen = boat ? boat->ChooseKookari(s, Dice) : nullptr;
  if (!chosen) {
    // Cannot happen while the roll has a move; give the roll up rather than stall the match.
    LogError("Gameplay: the computer found no token to move for " + PlayerTag(s));
    IsDice1IsMovable = false;
    IsDice1IsMoved = true;
    HaveToTurnChange();
    co_return;
  }
  StartRoutine(MoveKookari(chosen, KookariIndex(chosen), 0));
  co_return;
}

}  // namespace pondra
