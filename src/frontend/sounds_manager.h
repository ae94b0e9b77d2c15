#pragma once

#include <string>
#include <vector>

#include "platform/core/audio_source.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

// The persistent player of the effects, the volume control of the music and the vibrator.
// Effects play as one-shot clips on its own source; the music source lives on the window
// stack's object (found by the tag "stack").
class SoundsManager : public Component, public ClassInstance<SoundsManager> {
 public:
  static SoundsManager* instance() { return Instance(); }

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void Start() override;

  void PlayDiceThrowSounds() { PlaySlot(0); }
  void PlayPlayerStepSound() { PlaySlot(1); }
  void ReachDestinationSound() { PlaySlot(2); }
  void PlayUIButtonClickSound() { PlaySlot(3); }
  void PlayCoinSound() { PlaySlot(4); }
  void PlayCheerSound() { PlaySlot(5); }
  void PlayKillSound() { PlaySlot(6); }
  void PlayTurnWheelSound() { PlaySlot(7); }
  void PlayTurnChangedSound() { PlaySlot(8); }
  void PopUpSoundSound() { PlaySlot(10); }

  void SoundOn();
  void SoundOff();
  void MusicOn();
  void MusicOff();
  void VibrateDevice();
  void SetAllSoundStatus();

  std::vector<std::string> audioClips;

 private:
  void PlaySlot(std::size_t slot);
  AudioSource* EffectSource();
  AudioSource* MusicSource();
};

// A switch counts as on only when its stored value is exactly 1.
bool StoredSwitchOn(World& world, const std::string& key, int fallback);

}  // namespace pondra
