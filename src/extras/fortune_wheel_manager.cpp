#include "extras/fortune_wheel_manager.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "extras/daily_reward.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

// The cast drops the fraction, so -20.7 is looked up as -20. The labels are the negated sector
// angles of TurnWheel; both lists must change together, or a sector falls through to the default
// of 100.
int CoinsForStopAngle(float startAngle) {
  switch (static_cast<int>(startAngle)) {
    case -20: return 100;
    case -65: return 90;
    case -115: return 80;
    case -155: return 75;
    case -200: return 65;
    case -250: return 55;
    case -290: return 40;
    case -340: return 25;
    default: return 100;
  }
}

void FortuneWheelManager::Configure(const nlohmann::json& params) {
  ReadSetting(params, "Circle", circlePath_);
  ReadSetting(params, "TurnWheelButton", buttonPath_);
  ReadSetting(params, "ShowText", textPath_);
  ReadSetting(params, "CloseButton", closePath_);
}

void FortuneWheelManager::Awake() {
  auto find = [this](const std::string& path, const char* what) {
    Node* n = GetNode().Find(path);
    if (!n) LogError("Lucky Slots: no " + std::string(what) + " at '" + path + "'");
    return n ? n->AsRef() : Ref<Node>();
  };
  Circle = find(circlePath_, "wheel disc");
  TurnWheelButton = find(buttonPath_, "spin button");
  ShowText = find(textPath_, "text line");
  // Button listeners hold this component weakly, so a press after its destruction does nothing.
  std::weak_ptr<Component> self = weak_from_this();
  auto bind = [&](Node* node, void (FortuneWheelManager::*action)()) {
    if (!node || !node->button) return;
    node->button->AddListener([self, action] {
      if (auto live = self.lock(); live && !live->IsDestroyed()) (static_cast<FortuneWheelManager*>(live.get())->*action)();
    });
  };
  bind(TurnWheelButton.Get(), &FortuneWheelManager::TurnWheel);
  bind(find(closePath_, "close button").Get(), &FortuneWheelManager::CloseFortuneWheel);
}

void FortuneWheelManager::Start() { RegisterAsInstance(); }

void FortuneWheelManager::OnEnable() {
  // Each opening: offer the spin, or hide the button while the countdown (loaded by the check)
  // shows within a second.
  auto* bonus = DailyReward::instance();
  if (!bonus) LogWarning("Lucky Slots: no daily-bonus manager; the wheel is always offered");
  // The order of the tests counts: with no stored "year" there is no earlier spin to measure from,
  // and the check, which starts the countdown when it refuses, is not run.
  if (!GetWorld().Store().HasKey("year") || !bonus || bonus->CheckIfEligibleForBonus()) {
    ShowInvitation();
  } else if (Node* button = TurnWheelButton.Get()) {
    button->SetActive(false);
  }
}

void FortuneWheelManager::SetShowText(const std::string& text) {
  if (Node* n = ShowText.Get(); n && n->text) n->text->text = text;
}

void FortuneWheelManager::ShowInvitation() {
  SetShowText(kInvitation);
  if (Node* button = TurnWheelButton.Get()) button->SetActive(true);
}

void FortuneWheelManager::GetRemainingTime() {
  auto* bonus = DailyReward::instance();
  if (!bonus) return;
  SetShowText("Try after some times in " + std::to_string(bonus->minitRemain) + ":" + std::to_string(bonus->secondRemain));
}

void FortuneWheelManager::TurnWheel() {
  if (_isStarted) return;  // one spin at a time
  if (auto* bonus = DailyReward::instance()) {
    // The time is stored before the check, so the check measures from this spin: a span of 0
    // seconds is refused and loads 9:59 as the time left.
    bonus->SetPreviousBonusDate();
    bonus->CheckIfEligibleForBonus();
    bonus->showTimeCounter = true;
  }
  if (Node* button = TurnWheelButton.Get()) button->SetActive(false);
  if (auto* sounds = SoundsManager::instance()) sounds->PlayTurnWheelSound();
  _currentLerpRotationTime = 0;
  _sectorsAngles = {20, 65, 115, 155, 200, 250, 290, 340};
  int picked = GetWorld().Random().Range(0, static_cast<int>(_sectorsAngles.size()));
  _isStarted = true;
  // The 1800 degrees are five full turns; a picked sector of 65 gives a target of -1865.
  _finalAngle = -(_sectorsAngles[static_cast<std::size_t>(picked)] + 1800.0f);
}

void FortuneWheelManager::Update() {
  if (!_isStarted) return;
  _currentLerpRotationTime += static_cast<float>(GetWorld().DeltaTime());
  bool stopping = _currentLerpRotationTime > kSpinSeconds;
  if (stopping) {
    _isStarted = false;
    // Cutting the time back to the full length makes p exactly 1, so the last frame lands on the
    // target however long that frame was.
    _currentLerpRotationTime = kSpinSeconds;
  }
  float p = std::clamp(_currentLerpRotationTime / kSpinSeconds, 0.0f, 1.0f);
  // This curve starts and ends with no speed. Halfway, p = 0.5 gives 0.125 * 4 = 0.5.
  float e = std::clamp(p * p * p * (p * (6 * p - 15) + 10), 0.0f, 1.0f);
  // The turn is measured from the resting angle, so a spin from -340 to -1820 covers 1480 degrees.
  float angle = _startAngle + (_finalAngle - _startAngle) * e;
  if (Node* disc = Circle.Get()) disc->rotationZ = angle;
  if (stopping) {
    // Must come before the award, which reads _startAngle. The disc does not jump at the next
    // spin, because both angles show the same position.
    _startAngle = std::fmod(_finalAngle, 360.0f);  // keeps the sign: -1820 gives -20
    GiveAwardByAngle();
  }
}

void FortuneWheelManager::GiveAwardByAngle() { RewardCoins(CoinsForStopAngle(_startAngle)); }

void FortuneWheelManager::RewardCoins(int awardCoins) {
  lastAward = awardCoins;
  LogInfo("Lucky wheel: " + std::to_string(awardCoins) + " coins");
  // The window says what was won, on a line of its own (the text line is the countdown's).
  if (Node* disc = Circle.Get(); disc && disc->Parent() && disc->Parent()->Parent())
    if (Node* won = disc->Parent()->Parent()->Find("Won"); won && won->text)
      won->text->text = "You won " + std::to_string(awardCoins) + " coins!";
  if (awardCoins < 80) return;
  if (auto* sounds = SoundsManager::instance()) sounds->PlayCheerSound();
  Node* disc = Circle.Get();
  Node* holder = disc && disc->Parent() ? disc->Parent()->Parent() : nullptr;
  if (!holder) return;
  Node* stars = GetWorld().Instantiate("GameComplete/StarParticle", holder, "StarParticle");
  if (!stars) return;
  stars->anchoredPosition = {0, -480, 0};
  stars->localScale = {1, 1, 1};
  StarParticle = stars->AsRef();
  Invoke("DestroyParticle", 5.0, [this] { DestroyParticle(); });
}

void FortuneWheelManager::DestroyParticle() {
  if (Node* stars = StarParticle.Get()) GetWorld().Destroy(stars);
  StarParticle.Reset();
}

// Closing goes through the window stack; without a stack manager the press does nothing.
void FortuneWheelManager::CloseFortuneWheel() {
  if (auto* stack = StackManager::Instance()) stack->CloseButton();
}

}  // namespace pondra
