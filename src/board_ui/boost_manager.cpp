/*
 * Runs the choice of a boosted dice value, from the tap on an option to the hand-over. Awake ties
 * the option buttons to SelectedDiceIndex and the confirm button to LetsChangeDice. SelectedBoost
 * holds the chosen option and SelectedDiceNumber the value drawn for it, with 0 meaning none in
 * both; the tick pictures follow the choice.
 */
#include "board_ui/boost_manager.h"

#include <nlohmann/json.hpp>

#include "board_ui/reset_dice_controller.h"
#include "match/match_context.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/random_source.h"
#include "platform/core/world.h"

namespace pondra {

int BoostManager::DrawValue(int Index, RandomSource& random) {
  constexpr float kLikely = 0.7f;
  switch (Index) {
    case kEven: {
      const int r = random.Range(1, 7);
      // The roll is 1 to 6 and an odd one moves up: 3 becomes 4 and 4 stays, so each even value
      // has two rolls behind it.
      return r % 2 == 1 ? r + 1 : r;
    }
    case kOdd: {
      const int r = random.Range(1, 7);
      // The mirror of the even case: 4 becomes 3 and 3 stays.
      return r % 2 == 0 ? r - 1 : r;
    }
    case kLow: return random.Value() < kLikely ? 1 : 2;
    case kHigh: return random.Value() < kLikely ? 6 : 5;
    default: return 0;
  }
}

void BoostManager::Configure(const nlohmann::json& params) {
  AppendTextSettings(params, "Options", optionPaths_);
  AppendTextSettings(params, "TotalPawn", markPaths_);
  ReadSetting(params, "Confirm", confirmPath_);
  ReadSetting(params, "SelectedTick", SelectedTick);
  ReadSetting(params, "UnSelectedTick", UnSelectedTick);
}

void BoostManager::Awake() {
  Node& root = GetNode();
  auto find = [&](const std::string& path) {
    Node* n = root.Find(path);
    if (!n) LogError("BoostManager: the window has no '" + path + "'");
    return n;
  };
  for (auto& path : markPaths_) {
    Node* mark = find(path);
    // A missing mark still takes its place as an empty reference, so mark i keeps belonging to
    // option i + 1.
    TotalPawn.push_back(mark ? mark->AsRef() : Ref<Node>());
  }
  for (std::size_t i = 0; i < optionPaths_.size(); ++i)
    if (Node* option = find(optionPaths_[i]); option && option->button)
      option->button->AddListener([this, index = static_cast<int>(i) + 1] { SelectedDiceIndex(index); });
  if (Node* confirm = find(confirmPath_); confirm && confirm->button) confirm->button->AddListener([this] { LetsChangeDice(); });
  ResetAll();
}

void BoostManager::ResetAll() {
  SelectedDiceNumber = 0;
  for (auto& mark : TotalPawn)
    if (Node* n = mark.Get()) {
      // Giving every mark an image here is what lets SelectedDiceIndex set the picture without
      // checking for one.
      if (!n->image) n->image.emplace();
      n->image->picture = UnSelectedTick;
    }
}

void BoostManager::SelectedDiceIndex(int Index) {
  // Clears the value and the marks but leaves SelectedBoost, which the next test still needs to
  // recognise a repeated choice.
  ResetAll();
  if (Index == SelectedBoost) {  // chosen already: the choice is cleared
    SelectedBoost = 0;
    return;
  }
  if (Index < kEven || Index > kHigh) {
    SelectedBoost = 0;
    return;
  }
  SelectedBoost = Index;
  // Each new choice draws again, so going from option 1 to 2 and back may give another value.
  SelectedDiceNumber = DrawValue(Index, GetWorld().Random());
  LogInfo("dice booster option " + std::to_string(Index) + " drew " + std::to_string(SelectedDiceNumber));
  const auto mark = static_cast<std::size_t>(Index - 1);
  if (mark < TotalPawn.size())
    if (Node* n = TotalPawn[mark].Get()) n->image->picture = SelectedTick;
}

void BoostManager::LetsChangeDice() {
  if (SelectedDiceNumber != 0) {
    if (auto* booster = ResetDiceController::Instance())
      booster->LetsChangeDice(SelectedDiceNumber);
    else
      LogWarning("the dice booster has no match to take its value");
    // Handed over once: a second confirm (the window not closing under another) only closes.
    ResetAll();
    // ResetAll does not clear this; left set, the next tap on the same option would count as
    // clearing the choice.
    SelectedBoost = 0;
  }
  BoardContextOf(GetNode()).CloseTopWindowNamed("ApplyBoost");
}

}  // namespace pondra
