// The roll of one seat and the tokens it can move.
#include <algorithm>

#include "board_ui/get_current_index.h"
#include "board_ui/help_indicator.h"
#include "frontend/sounds_manager.h"
#include "match/gameplay.h"
#include "platform/core/node.h"

namespace pondra {

bool Gameplay::CanMove(int index, int dice) const {
  if (index >= 1 && index <= 41) return index + dice <= 41;
  return index == 0 && dice == 6;  // only a six releases a token from the yard
}

void Gameplay::RollDicePlayer1() { RollDice(Player::Player1); }
void Gameplay::RollDicePlayer2() { RollDice(Player::Player2); }
void Gameplay::RollDicePlayer3() { RollDice(Player::Player3); }
void Gameplay::RollDicePlayer4() { RollDice(Player::Player4); }

void Gameplay::RollDice(Player seat) {
  if (IsGameOver) return;  // see GiveButtonEnable
  if (MatchMode* mode = Mode()) {
    mode->PressDice(seat);
    return;
  }
  int v = GetWorld().Random().Range(1, 7);
  Dice1 = v;
  if (v == 6) NoTurnChange = true;
  StartRoutine(PlayDiceAnim(SeatNumber(seat), v));
  NoOfKookariMovable(Dice1);
  HighLightKookari(MovableKookari);
  auto k = static_cast<std::size_t>(SeatNumber(seat));
  if (k < Dices.size())
    if (Node* dice = Dices[k].Get(); dice && dice->button) dice->button->interactable = false;
  if (!IsPlayerHasPossibleDice(Dice1)) {
    IsDice1IsMoved = true;
    HaveToTurnChange();
    return;
  }
  if (IsPlayerAsBoat(seat)) Runner = StartRoutine(DriveBoatKookari());
}

Routine Gameplay::PlayDiceAnim(int playerIndex, int FirstIndex) {
  if (SoundsManager* sounds = SoundsManager::instance()) sounds->PlayDiceThrowSounds();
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
  if (FirstIndex >= 1 && FirstIndex <= static_cast<int>(DiceSprites.size())) show(DiceSprites[static_cast<std::size_t>(FirstIndex - 1)]);
}

void Gameplay::NoOfKookariMovable(int DiceValue) {
  for (Node* token : TokensOf(PlayerTurn)) {
    if (!CanMove(KookariIndex(token), DiceValue)) continue;
    if (std::find(MovableKookari.begin(), MovableKookari.end(), token) == MovableKookari.end()) MovableKookari.push_back(token);
  }
}

bool Gameplay::IsPlayerHasPossibleDice(int DiceValue) {
  for (Node* token : TokensOf(PlayerTurn))
    if (CanMove(KookariIndex(token), DiceValue)) return true;
  return false;
}

void Gameplay::HighLightKookari(const std::vector<Node*>& NoOfKookari) {
  if (IsPlayingAsBoat && PlayerTurn != Player::Player1) return;
  if (NoOfKookari.size() == 1) {
    Node* only = NoOfKookari.front();
    IsKookariMovable(only->Name(), KookariIndex(only), true);
    return;
  }
  HelpIndicator* help = Help();
  if (!help) return;
  // Copied: a hint never changes the list, but the list is the caller's.
  std::vector<Node*> tokens = NoOfKookari;
  for (Node* token : tokens) help->ShowMoveTokenHint(token, KookariIndex(token));
}

void Gameplay::NormalKookari(const std::vector<Node*>& /*NoOfKookari*/) {
  if (HelpIndicator* help = Help()) help->ClearMoveTokenParent();
}

void Gameplay::IsKookariMovable(const std::string& name, int Index, bool IsDelayed) {
  if (!IsSeat(PlayerTurn)) return;
  int number = TokenNumber(name);
  auto& tokens = TokensOf(PlayerTurn);
  if (number < 1 || number > static_cast<int>(tokens.size())) return;
  Node* token = tokens[static_cast<std::size_t>(number - 1)];
  if (HowManyDiceMovable(Index) != 1) return;
  NormalKookari(MovableKookari);
  StartRoutine(MovedKookariInDelayed(token, Index, IsDelayed));
}

int Gameplay::HowManyDiceMovable(int Index) {
  int d = Dice1;
  if (IsDice1IsMovable || IsDice1IsMoved || Index < 0) return 0;
  bool accept = Index != 0 ? (Index + d <= 41 && d != 0) : d == 6;
  if (!accept) return 0;
  IsDice1IsMovable = true;
  return 1;
}

void Gameplay::ResetDicesValue() {
  NoTurnChange = false;
  MovableKookari.clear();
  IsDice1IsMovable = false;
  IsDice1IsMoved = false;
}

}  // namespace pondra
