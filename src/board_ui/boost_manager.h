#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

class RandomSource;

// The dice booster's window ("ApplyBoost"): four options, each a kind of value for the
// player's next roll. Choosing an option draws its value at once (choosing another draws
// again, choosing the same one again clears the choice); confirming hands the value to the
// board's booster and closes the window. Confirming with nothing chosen only closes it.
//
// Template: {"type": "BoostManager", "Options": [4 option buttons], "TotalPawn": [4 marks],
//            "Confirm": the confirm button, "SelectedTick", "UnSelectedTick": pictures}.
class BoostManager : public Component {
 public:
  // The options, the argument of SelectedDiceIndex.
  enum Option { kEven = 1, kOdd = 2, kLow = 3, kHigh = 4 };
  // The value an option draws: even 2/4/6 and odd 1/3/5 each a third of the time; low 1 and
  // high 6 seven times in ten, else 2 and 5.
  static int DrawValue(int Index, RandomSource& random);

  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  void SelectedDiceIndex(int Index);
  void LetsChangeDice();
  void ResetAll();

  std::string SelectedTick = "tick", UnSelectedTick = "count_unselected";
  std::vector<Ref<Node>> TotalPawn;
  int SelectedDiceNumber = 0;
  int SelectedBoost = 0;

 private:
  std::vector<std::string> optionPaths_, markPaths_;
  std::string confirmPath_ = "Content/Apply";
};

}  // namespace pondra
