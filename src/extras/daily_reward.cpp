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
  return {store.GetInt("year", 0), store.GetInt("month", 0), store.GetInt("day", 0),
          store.GetInt("hour", 0), store.GetInt("minit", 0), store.GetInt("second", 0)};
}

long long DailyReward::SecondsSinceLastSpin() {
  return CalendarSeconds(GetWorld().Platform().LocalNow()) - CalendarSeconds(GetPreviousBonusDate());
}

bool DailyReward::CheckIfEligibleForBonus() {
  long long span = SecondsSinceLastSpin();
  if (span / 60.0 > 10.0) return true;
  LoadTimeLeft(span);
  showTimeCounter = true;
  return false;
}

void DailyReward::LoadTimeLeft(long long span) {
  loadedSpan_ = span;
  // The components of a span of days, hours, minutes and seconds: a clock set back two days and
  // three hours gives -3 hours, not -51.
  long long hours = span / 3600 % 24;
  long long minutes = span % 3600 / 60;
  long long seconds = span % 60;
  hourRemain = static_cast<int>(0 - hours);
  minitRemain = static_cast<int>(9 - minutes);
  secondRemain = static_cast<int>(59 - seconds);
  if (minitRemain < 0) {
    // Exactly 10:00 is still refused, with no time left to show.
    minitRemain = 0;
    secondRemain = 0;
  }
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
  long long span = SecondsSinceLastSpin();
  if (span != loadedSpan_) Tick(span);
}

void DailyReward::Tick(long long span) {
  // The text shows the values before this tick's change.
  if (auto* wheel = FortuneWheelManager::instance()) wheel->GetRemainingTime();
  if (span / 60.0 > 10.0)
    EligibleForBonus();
  else
    LoadTimeLeft(span);
}

}  // namespace pondra
