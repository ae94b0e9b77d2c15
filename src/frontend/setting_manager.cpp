#include "frontend/setting_manager.h"

#include <nlohmann/json.hpp>

#include "frontend/keys_window.h"
#include "frontend/sounds_manager.h"
#include "frontend/ui_helpers.h"
#include "online/quick_chat.h"
#include "platform/core/component_settings.h"
#include "platform/core/world.h"

namespace pondra {

void SettingManager::Configure(const nlohmann::json& params) {
  ReadSetting(params, "GeneralOn", GeneralOn);
  ReadSetting(params, "GeneralOff", GeneralOff);
  ReadSetting(params, "PrivacyURL", PrivacyURL);
  ReadSetting(params, "FBPage", FBPage);
  ReadSetting(params, "knobTravel", knobTravel);
  ReadSetting(params, "knobSeconds", knobSeconds);
}

void SettingManager::Awake() {
  const std::pair<const char*, Ref<Node>*> parts[] = {
      {"Content/Music", &Music},         {"Content/Sound", &Sound},
      {"Content/Vibration", &Vibration}, {"Content/ChatBubbles", &ChatBubbles},
      {"Content/FBLike", &FBLike},       {"Content/Policy", &Policy},
      {"Content/CloseBtn", &CloseBtn},
  };
  for (auto& [path, field] : parts)
    if (Node* n = GetNode().Find(path)) *field = n->AsRef();
  Node& root = GetNode();
  BindButton(&root, "Content/CloseBtn", CloseTopWindow);
  BindButton(&root, "Content/FBLike", [this] { GetWorld().Platform().OpenUrl(FBPage); });
  BindButton(&root, "Content/Policy", [this] { GetWorld().Platform().OpenUrl(PrivacyURL); });
  BindButton(&root, "Content/Sound", [this] { SoundOnOff(); });
  BindButton(&root, "Content/Music", [this] { MusicOnOff(); });
  BindButton(&root, "Content/Vibration", [this] { VibrationOnOff(); });
  BindButton(&root, "Content/Keys", OpenKeysWindow);
  BindButton(&root, "Content/ChatBubbles", [this] { ChatBubblesOnOff(); });
  World& w = GetWorld();
  ShowSwitch(Sound, StoredSwitchOn(w, "Sound", 1), false);
  ShowSwitch(Music, StoredSwitchOn(w, "Music", 0), false);
  ShowSwitch(Vibration, StoredSwitchOn(w, "Vibration", 0), false);
  ShowSwitch(ChatBubbles, StoredSwitchOn(w, QuickChat::kShowKey, 1), false);
}

void SettingManager::ShowSwitch(Ref<Node>& node, bool on, bool slide) {
  Node* n = node.Get();
  if (!n) return;
  if (!n->image) n->image.emplace();
  n->image->picture = on ? GeneralOn : GeneralOff;
  Node* knob = n->Find("Knob");
  if (!knob) return;
  // Measured from the centre: with a travel of 36 the knob rests at x = 36 when on and -36 when
  // off.
  const float side = on ? knobTravel : -knobTravel;
  auto& tweens = GetWorld().Tweens();
  tweens.CancelAll(*knob);  // a second flip mid-slide turns the knob back from where it is
  if (slide)
    tweens.MoveLocalX(*knob, side, knobSeconds);
  else
    knob->anchoredPosition.x = side;
}

bool SettingManager::Flip(Ref<Node>& node, const std::string& key, int fallback) {
  // The store decides, not the picture. With no "Sound" stored and fallback 1 the switch counts as
  // on, so the first press turns it off and stores 0.
  bool nowOn = !StoredSwitchOn(GetWorld(), key, fallback);
  ShowSwitch(node, nowOn, true);
  GetWorld().Store().SetInt(key, nowOn ? 1 : 0);
  return nowOn;
}

void SettingManager::SoundOnOff() {
  bool on = Flip(Sound, "Sound", 1);
  // Flip has already saved the value, so without a SoundsManager the choice is still remembered.
  if (auto* sounds = SoundsManager::instance()) on ? sounds->SoundOn() : sounds->SoundOff();
}

void SettingManager::MusicOnOff() {
  bool on = Flip(Music, "Music", 0);
  if (auto* sounds = SoundsManager::instance()) on ? sounds->MusicOn() : sounds->MusicOff();
}

void SettingManager::VibrationOnOff() { Flip(Vibration, "Vibration", 0); }

void SettingManager::ChatBubblesOnOff() { Flip(ChatBubbles, QuickChat::kShowKey, 1); }

}  // namespace pondra
