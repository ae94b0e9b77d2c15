#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// The settings window: switches remembered in the store (sound effects, music, vibration, the
// others' chat bubbles online), two outside pages and the "Keys" line (the keyboard controls).
class SettingManager : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  void SoundOnOff();
  void MusicOnOff();
  void VibrationOnOff();
  // Shows or hides the other players' quick-chat bubbles on the online board.
  void ChatBubblesOnOff();

  std::string GeneralOn = "switch_on", GeneralOff = "switch_off";  // the switch looks
  // A switch's child "Knob" slides to its side after a flip (looks only: the setting, the
  // stored value and the switch's picture change at once).
  float knobTravel = 36;      // canvas units from the centre to either side
  double knobSeconds = 0.15;  // one slide
  Ref<Node> Music, Sound, Vibration, ChatBubbles;
  Ref<Node> FBLike, Policy, CloseBtn;
  std::string PrivacyURL = "https://pondra.example/ludo/privacy";
  std::string FBPage = "https://pondra.example/ludo/community";

 private:
  void ShowSwitch(Ref<Node>& node, bool on, bool slide);
  // Flips the stored switch `key`; true when it is now on.
  bool Flip(Ref<Node>& node, const std::string& key, int fallback);
};

}  // namespace pondra
