#include "frontend/sounds_manager.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"

namespace pondra {

bool StoredSwitchOn(World& world, const std::string& key, int fallback) { return world.Store().GetInt(key, fallback) == 1; }

void SoundsManager::Configure(const nlohmann::json& params) { AppendTextSettings(params, "audioClips", audioClips); }

void SoundsManager::Awake() {
  if (RegisterAsInstance()) GetWorld().DontDestroyOnLoad(&GetNode());
  if (!GetNode().GetComponent<AudioSource>()) GetNode().AddComponent<AudioSource>();
}

void SoundsManager::Start() { SetAllSoundStatus(); }

AudioSource* SoundsManager::EffectSource() { return GetNode().GetComponent<AudioSource>(); }

// The tag is searched again on each call; with no such object, or one without a source, the music
// switches do nothing.
AudioSource* SoundsManager::MusicSource() {
  Node* stack = GetWorld().FindWithTag("stack");
  return stack ? stack->GetComponent<AudioSource>() : nullptr;
}

void SoundsManager::PlaySlot(std::size_t slot) {
  if (slot >= audioClips.size()) return;  // a missing clip plays nothing
  if (auto* source = EffectSource()) source->PlayOneShot(audioClips[slot]);
}

void SoundsManager::SoundOn() {
  if (auto* s = EffectSource()) s->SetVolume(1);
}
void SoundsManager::SoundOff() {
  if (auto* s = EffectSource()) s->SetVolume(0);
}
void SoundsManager::MusicOn() {
  if (auto* s = MusicSource()) s->SetVolume(1);
}
void SoundsManager::MusicOff() {
  if (auto* s = MusicSource()) s->SetVolume(0);
}

void SoundsManager::VibrateDevice() {
  if (StoredSwitchOn(GetWorld(), "Vibration", 0)) GetWorld().Platform().Vibrate();
}

void SoundsManager::SetAllSoundStatus() {
  if (StoredSwitchOn(GetWorld(), "Sound", 1))
    SoundOn();
  else
    SoundOff();
  // The fallbacks differ: with nothing stored, effects start at volume 1 and music at 0.
  if (StoredSwitchOn(GetWorld(), "Music", 0))
    MusicOn();
  else
    MusicOff();
}

}  // namespace pondra
