#include "extras/daily_reward.h"

#include "extras/fortune_wheel_manager.h"
#include "extras/local_time.h"
#include "platform/core/node.h"

namespace pondra {

void DailyReward::Awake() {
  if (RegisterAsInstance()) GetWorld().DontDestroyOnLoad(&GetNode());
}

void DailyReward::SetPreviousBonusDate() {
  LocalDateTime now = GetWorld().Platform().LocalNow();  // read once: the six keys agree
  auto& store = GetWorld().Store();
  store.SetInt("year", now.year);
  store.SetInt("month", now.month);
  store.SetInt("day", now.day);
  store.SetInt("hour", now.hour);
  store.SetInt("minit", now.minute);
  store.SetInt("second", now.second);
}

LocalDateTime DailyReward::GetPreviousBonusDate() {
  auto& store = GetWorld().Store();
  return {store.GetInt("year", 0),  store.GetInt("month", 0), store.GetInt("day", 0),
          store.GetInt("hour", 0),  store.GetInt("minit", 0), store.GetInt("second", 0)};
}

bool DailyReward::CheckIfEligibleForBonus() {
  long long span = CalendarSeconds(GetWorld().Platform().LocalNow()) - CalendarSeconds(GetPreviousBonusDate());
  if (span / 60.0 > 10.0) return true;
  // The span's components, each keeping the span's sign (a clock set back gives negatives).
  long long hours = span / 3600;
  long long minutes = span % 3600 / 60;
  long long seconds = span % 60;
  hourRemain = static_cast<int>(0 - hours);
  minitRemain = static_cast<int>(9 - minutes);
  secondRemain = static_cast<int>(59 - seconds);
  if (minitRemain < 0) {
    // Exactly 10:00 is still refused, but there is no time left to count: without this the
    // countdown would run below zero and never offer the spin again.
    minitRemain = 0;
    secondRemain = 0;
  }
  showTimeCounter = true;
  return false;
}

void DailyReward::ClaimBonus() {
  SetPreviousBonusDate();
  CheckIfEligibleForBonus();
  showTimeCounter = true;
}

void DailyReward::EligibleForBonus() {
  if (auto* wheel = FortuneWheelManager::instance()) wheel->ShowInvitation();
  showTimeCounter = false;
}

void DailyReward::Update() {
  if (!showTimeCounter) return;
  if (deltaTimer > 1.0f) {
    Tick();
    deltaTimer = 0;
  }
  deltaTimer += static_cast<float>(GetWorld().DeltaTime());
}

void DailyReward::Tick() {
  // The text shows the values before this tick's decrease.
  if (auto* wheel = FortuneWheelManager::instance()) wheel->GetRemainingTime();
  if (secondRemain != 0) {
    --secondRemain;
    return;
  }
  secondRemain = 59;
  if (minitRemain != 0) {
    --minitRemain;
    return;
  }
  minitRemain = 9;
  if (hourRemain != 0)
    --hourRemain;
  else
    EligibleForBonus();
}

}  // namespace pondra
