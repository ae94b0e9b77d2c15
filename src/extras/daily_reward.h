#pragma once

#include "platform/core/component.h"
#include "platform/core/platform_services.h"
#include "platform/core/world.h"

namespace pondra {

// The persistent daily-bonus manager (tag "bonus"): keeps the local time of the last wheel spin
// in the store ("year", "month", "day", "hour", "minit", "second") and runs the countdown to the
// next allowed spin, which may start once more than 10 minutes have passed.
class DailyReward : public Component, public ClassInstance<DailyReward> {
 public:
  static DailyReward* instance() { return Instance(); }

  void Awake() override;
  void Update() override;

  // True when a spin is allowed now; otherwise loads the time left and starts the countdown.
  bool CheckIfEligibleForBonus();
  void ClaimBonus();
  // Offers the spin again in the wheel window (if it exists) and stops the countdown.
  void EligibleForBonus();
  void SetPreviousBonusDate();
  LocalDateTime GetPreviousBonusDate();

  int hourRemain = 0;
  int minitRemain = 9;
  bool showTimeCounter = false;
  float deltaTimer = 0;
  int secondRemain = 59;

 private:
  void Tick();
};

}  // namespace pondra
