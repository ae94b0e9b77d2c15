#pragma once

#include "platform/core/component.h"
#include "platform/core/platform_services.h"
#include "platform/core/world.h"

namespace pondra {

// The persistent daily-bonus manager (tag "bonus"): keeps the local time of the last wheel spin
// in the store ("year", "month", "day", "hour", "minit", "second") and runs the countdown to the
// next allowed spin, which may start once more than 10 minutes have passed. The countdown ticks
// whenever the local clock moves on a second, from the same span the eligibility reads, so the
// spin is offered in the very second a new opening of the wheel would allow it.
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

  // Seconds of local time since the stored spin (negative when the clock was set back).
  long long SecondsSinceLastSpin();

  int hourRemain = 0;
  int minitRemain = 9;
  bool showTimeCounter = false;
  int secondRemain = 59;

 private:
  // The time left for a span since the spin, from the span's hours (within a day), minutes and
  // seconds, each keeping the span's sign.
  void LoadTimeLeft(long long span);
  void Tick(long long span);

  long long loadedSpan_ = 0;  // the span the time left was loaded for
};

}  // namespace pondra
