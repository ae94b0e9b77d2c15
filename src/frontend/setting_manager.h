#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// The settings window: three switches remembered in the store (sound effects, music,
// vibration) and two outside pages.
class SettingManager : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  void SoundOnOff();
  void MusicOnOff();
  void VibrationOnOff();

  std::string GeneralOn = "switch_on", GeneralOff = "switch_off";  // the switch looks
  Ref<Node> Music, Sound, Vibration;
  Ref<Node> FBLike, Policy, CloseBtn;
  std::string PrivacyURL = "https://pondra.example/ludo/privacy";
  std::string FBPage = "https://pondra.example/ludo/community";

 private:
  void ShowSwitch(Ref<Node>& node, bool on);
  // Flips the stored switch `key`; true when it is now on.
  bool Flip(Ref<Node>& node, const std::string& key, int fallback);
};

}  // namespace pondra
