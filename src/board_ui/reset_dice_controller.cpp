/*
 * Carries the online dice booster from its button to the roll. Start wires the buttons; a tap
 * opens the booster window, LetsChangeDice stores a face and spends a use, and TakeBoostedValue
 * hands that face over once. ResetDiceCount measured against MaxUndoCount decides whether the
 * window opens, whether the button may be enabled and what the counter shows.
 */
#include "board_ui/reset_dice_controller.h"

#include <nlohmann/json.hpp>

#include "match/match_context.h"
#include "match/match_engine.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void ResetDiceController::Configure(const nlohmann::json& params) {
  ReadSetting(params, "MaxUndoCount", MaxUndoCount);
  ReadSetting(params, "RemainingBoost", remainingPath_);
  ReadSetting(params, "InfoButton", infoPath_);
}

// Starts at the node itself and climbs towards the root, so the nearest MatchEngine wins.
MatchContext& BoardContextOf(const Node& node) {
  for (const Node* n = &node; n; n = n->Parent())
    if (auto* match = n->GetComponent<MatchEngine>()) return match->Context();
  return DefaultMatchContext();
}

MatchContext& ResetDiceController::Context() const { return BoardContextOf(GetNode()); }

void ResetDiceController::Start() {
  RegisterAsInstance();
  RegisterAsLivePart<DiceBooster>(this);
  const bool online = Context().IsOnline();
  GetNode().SetActive(online);
  // Offline, no listener is added and RemainingBoost is not set here, so Update has no counter to
  // write.
  if (!online) return;
  SetOFFResetDice();  // until the player's own turn begins
  Node& self = GetNode();
  if (Node* counter = self.Find(remainingPath_)) RemainingBoost = counter->AsRef();
  if (self.button) self.button->AddListener([this] { UndoDiceValue(); });
  if (Node* info = self.Find(infoPath_); info && info->button)
    info->button->AddListener([this] { InfoOfBooster(); });
  else
    LogWarning("the dice booster has no information button '" + infoPath_ + "'");
  Update();
}

// Negative values also read "0 left". With MaxUndoCount 4 and ResetDiceCount 1, Update passes 3
// and shows "3 left".
std::string ResetDiceController::CounterText(int remaining) {
  return (remaining <= 0 ? std::string("0") : std::to_string(remaining)) + " left";
}

void ResetDiceController::Update() {
  Node* counter = RemainingBoost.Get();
  if (!counter) return;
  if (!counter->text) counter->text.emplace();
  counter->text->text = CounterText(MaxUndoCount - ResetDiceCount);
}

// Opening the window spends nothing: the use is counted in LetsChangeDice, so leaving without a
// choice costs no use.
void ResetDiceController::UndoDiceValue() {
  if (ResetDiceCount >= MaxUndoCount) {
    LogInfo("no dice booster left in this match");
    return;
  }
  if (Node* window = Context().OpenBoardWindow(kApplyBoostTemplate, "ApplyBoost", GetNode().Parent()))
    ApplyBoost = window->AsRef();
}

void ResetDiceController::InfoOfBooster() {
  Node* window = Context().OpenBoardWindow(kDiceInfoTemplate, "DiceInfo", GetNode().Parent());
  if (!window) return;
  DiceInfo = window->AsRef();
  MatchContext* context = &Context();
  if (Node* close = window->Find("Content/Close"); close && close->button)
    close->button->AddListener([context] { context->CloseButton(); });
  else
    LogWarning("the dice booster's information window has no 'Content/Close'");
}

void ResetDiceController::SetInteractable(bool on) {
  if (GetNode().button) GetNode().button->interactable = on;
}

void ResetDiceController::SetONResetDice() {
  if (ResetDiceCount < MaxUndoCount) SetInteractable(true);
}

void ResetDiceController::SetOFFResetDice() { SetInteractable(false); }

void ResetDiceController::LetsChangeDice(int Index) {
  // The value travels to every phone as the roll: nothing but a die face may be stored.
  if (Index < 1 || Index > 6) {
    LogWarning("the dice booster refused the value " + std::to_string(Index));
    return;
  }
  IsBoostApplied = true;
  PurchaseDiceNumber = Index;
  // The use counts now, not when the roll takes the value.
  ++ResetDiceCount;
  SetOFFResetDice();
}

// 0 is not a die face, so it can mean "no boost". After LetsChangeDice(5) the first call returns 5
// and the next returns 0.
int ResetDiceController::TakeBoostedValue() {
  if (!IsBoostApplied) return 0;
  IsBoostApplied = false;
  return PurchaseDiceNumber;
}

}  // namespace pondra
