// The roll of one seat and the tokens it can move.
#include <algorithm>

#include "match/board_parts.h"
#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "match/match_context.h"
#include "match/match_engine.h"
#include "platform/core/node.h"

namespace pondra {

// On the path any roll that does not overshoot will do. In the yard, a 5 leaves the token where it
// is and a 6 brings it out.
bool MatchEngine::CanMove(int index, int dice) const {
  if (GameBoardPoint::IsOnPath(index)) return !GameBoardPoint::Overshoots(index, dice);
  return GameBoardPoint::IsInYard(index) && dice == 6;  // only a six releases a token from the yard
}

void MatchEngine::RollDicePlayer1() { RollDice(Player::Player1); }
void MatchEngine::RollDicePlayer2() { RollDice(Player::Player2); }
void MatchEngine::RollDicePlayer3() { RollDice(Player::Player3); }
void MatchEngine::RollDicePlayer4() { RollDice(Player::Player4); }

void MatchEngine::RollDice(Player seat) {
  if (IsGameOver) return;  // see GiveButtonEnable
  ApplyRoll(seat, GetWorld().Random().Range(1, 7));
}

void MatchEngine::ApplyRoll(Player seat, int value) {
  Dice1 = value;
  Log.rolls.push_back({SeatNumber(seat), value, 0});  // the move, if any, adds its token
  if (value == 6) NoTurnChange = true;
  StartRoutine(PlayDiceAnim(SeatNumber(seat), value));
  NoOfKookariMovable(Dice1);
  OfferMoves(seat);
  auto k = static_cast<std::size_t>(SeatNumber(seat));
  if (k < Dices.size())
    if (Node* dice = Dices[k].Get(); dice && dice->button) dice->button->interactable = false;
  if (!IsPlayerHasPossibleDice(Dice1)) {
    IsDice1IsMoved = true;
    HaveToTurnChange();
    return;
  }
  OnRollHasMove(seat);
}

Routine MatchEngine::PlayDiceAnim(int playerIndex, int FirstIndex) {
  Context().PlaySound(MatchSound::DiceThrow);
  if (playerIndex < 0 || playerIndex > 3) co_return;
  auto entry = static_cast<std::size_t>(2 * playerIndex);
  Ref<Node> dice = entry < PlayerDice.size() ? PlayerDice[entry] : Ref<Node>();
  auto show = [&dice](const std::string& picture) {
    if (Node* n = dice.Get()) {
      if (!n->image) n->image.emplace();
      n->image->picture = picture;
    }
  };
  for (const std::string& frame : DiceAnimSprites) {
    show(frame);
    co_await WaitForSeconds(0.05);
  }
  if (FirstIndex >= 1 && FirstIndex <= static_cast<int>(DiceSprites.size()))
    show(DiceSprites[static_cast<std::size_t>(FirstIndex - 1)]);
}

// Adds to the list without clearing it and skips tokens already there; ResetAllElement empties it
// between rolls.
void MatchEngine::NoOfKookariMovable(int DiceValue) {
  for (Node* token : TokensOf(PlayerTurn)) {
    if (!CanMove(KookariIndex(token), DiceValue)) continue;
    if (std::find(MovableKookari.begin(), MovableKookari.end(), token) == MovableKookari.end()) MovableKookari.push_back(token);
  }
}

bool MatchEngine::IsPlayerHasPossibleDice(int DiceValue) {
  for (Node* token : TokensOf(PlayerTurn))
    if (CanMove(KookariIndex(token), DiceValue)) return true;
  return false;
}

void MatchEngine::HighLightKookari(const std::vector<Node*>& NoOfKookari) {
  if (HasComputerSeats() && PlayerTurn != Player::Player1) return;
  // A single choice is played without a tap, after the delay. With several, the player gets hints
  // and must pick one.
  if (NoOfKookari.size() == 1) {
    Node* only = NoOfKookari.front();
    IsKookariMovable(only->Name(), KookariIndex(only), true);
    return;
  }
  TurnHints* help = Help();
  if (!help) return;
  // Copied: a hint never changes the list, but the list is the caller's.
  std::vector<Node*> tokens = NoOfKookari;
  for (Node* token : tokens) help->ShowMoveTokenHint(token, KookariIndex(token));
}

void MatchEngine::OfferMoves(Player /*seat*/) { HighLightKookari(MovableKookari); }

void MatchEngine::NormalKookari(const std::vector<Node*>& /*NoOfKookari*/) {
  if (TurnHints* help = Help()) help->ClearMoveTokenParent();
}

void MatchEngine::IsKookariMovable(const std::string& name, int Index, bool IsDelayed) {
  if (!IsSeat(PlayerTurn)) return;
  int number = TokenNumber(name);
  auto& tokens = TokensOf(PlayerTurn);
  // Token numbers start at 1. This test comes before HowManyDiceMovable, which claims the roll;
  // failing after that would leave the roll claimed with no walk to finish it.
  if (number < 1 || number > static_cast<int>(tokens.size())) return;
  Node* token = tokens[static_cast<std::size_t>(number - 1)];
  if (HowManyDiceMovable(Index) != 1) return;
  NormalKookari(MovableKookari);
  StartRoutine(MovedKookariInDelayed(token, Index, IsDelayed));
}

// More than a query: a result of 1 also claims the roll, so a second call for the same roll
// returns 0. Dice1 is 0 before a roll, which is refused for yard and path alike.
int MatchEngine::HowManyDiceMovable(int Index) {
  int d = Dice1;
  if (IsDice1IsMovable || IsDice1IsMoved || Index < 0) return 0;
  bool accept = !GameBoardPoint::IsInYard(Index) ? (!GameBoardPoint::Overshoots(Index, d) && d != 0) : d == 6;
  if (!accept) return 0;
  IsDice1IsMovable = true;
  return 1;
}

// Unlike ResetAllElement, this leaves Dice1 and the turn as they are and does not clear the hints
// on the board.
void MatchEngine::ResetDicesValue() {
  NoTurnChange = false;
  MovableKookari.clear();
  IsDice1IsMovable = false;
  IsDice1IsMoved = false;
}

}  // namespace pondra
