#pragma once

#include <string>

#include "match/board_parts.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

class MatchContext;

// The context of the board that `node` lies on (the default one when it lies on none).
MatchContext& BoardContextOf(const Node& node);

// The dice booster's button on the board ("Content/Undo"): a few times a match the player may
// choose the kind of value their next online roll shows. The button opens the booster window
// ("ApplyBoost"), its information button the window about the booster ("DiceInfo"), and the
// counter with it shows the uses left. The booster exists only in online matches: on any other
// board the control hides itself. It belongs to the board, so every match starts with no use spent.
//
// Template: {"type": "ResetDiceController", "MaxUndoCount": uses a match (4),
//            "RemainingBoost": the counter's path (from this node), "InfoButton": path}.
class ResetDiceController : public DiceBooster, public ClassInstance<ResetDiceController> {
 public:
  static constexpr const char* kApplyBoostTemplate = "MainMenu/ApplyBoost";
  static constexpr const char* kDiceInfoTemplate = "MainMenu/DiceInfo";

  void Configure(const nlohmann::json& params) override;
  void Start() override;
  void Update() override;

  void UndoDiceValue();  // the booster button: opens the booster window while uses remain
  void InfoOfBooster();  // the information button
  void SetONResetDice() override;
  void SetOFFResetDice() override;
  // A value was chosen and confirmed in the booster window: it waits for the next roll.
  void LetsChangeDice(int Index);
  int TakeBoostedValue() override;

  // "4 left" ... "1 left", then "0 left".
  static std::string CounterText(int remaining);

  bool IsBoostApplied = false;
  int PurchaseDiceNumber = 0;
  Ref<Node> RemainingBoost;
  int ResetDiceCount = 0;
  int MaxUndoCount = 4;
  Ref<Node> ApplyBoost;
  Ref<Node> DiceInfo;

 private:
  MatchContext& Context() const;  // the board's
  void SetInteractable(bool on);

  std::string remainingPath_ = "RemainingBoost";
  std::string infoPath_ = "Info";
};

}  // namespace pondra
