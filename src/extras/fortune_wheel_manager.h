#pragma once

#include <array>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The lucky wheel: the component of the permanent window "Lucky Slots". A spin turns the disc
// for 6.5 s along a smootherstep curve, five turns clockwise plus a randomly picked sector, and the
// sector decides a coin amount that is logged (no coin balance exists). 80 coins and more are
// celebrated with a cheer and a star effect.
class FortuneWheelManager : public Component, public ClassInstance<FortuneWheelManager> {
 public:
  static FortuneWheelManager* instance() { return Instance(); }

  static constexpr float kSpinSeconds = 6.5f;
  static constexpr const char* kInvitation = "Let's Check How's your day lucky Today?";

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;

  void TurnWheel();
  void CloseFortuneWheel();
  // Writes the countdown of the daily-bonus manager, as "m:s" without leading zeros.
  void GetRemainingTime();
  void GiveAwardByAngle();
  void RewardCoins(int awardCoins);
  void DestroyParticle();
  // The invitation text and the spin button.
  void ShowInvitation();

  bool _isStarted = false;
  std::array<float, 8> _sectorsAngles{20, 65, 115, 155, 200, 250, 290, 340};
  float _finalAngle = 0;
  float _startAngle = 0;
  float _currentLerpRotationTime = 0;
  Ref<Node> Circle;
  Ref<Node> TurnWheelButton;
  Ref<Node> ShowText;
  Ref<Node> StarParticle;
  int lastAward = 0;  // coins of the last finished spin (0 before the first)

 private:
  void SetShowText(const std::string& text);
  std::string circlePath_ = "Content/Wheel/Circle";
  std::string buttonPath_ = "Content/TurnWheelButton";
  std::string textPath_ = "Content/ShowText";
  std::string closePath_ = "Content/CloseBtn";
};

// The coins for the angle at which a spin stopped (the whole-number part of it is looked up).
int CoinsForStopAngle(float startAngle);

}  // namespace pondra
