#pragma once

#include <string>
#include <vector>

namespace pondra {

// One synthesised sound: mono samples in -1..1.
struct PcmClip {
  int sampleRate = 44100;
  std::vector<float> samples;
  bool loops = false;  // made to repeat seamlessly (the music)
  double Seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0; }
};

// The game's sounds, made at start-up from oscillators and noise (no sound files): the eleven
// effect clips "dice", "step", "arrive", "click", "coin", "cheer", "kill", "wheel", "turn",
// "chime", "popup", and the looping track "music".
const std::vector<std::string>& ClipNames();
// An empty clip for a name that is not one of them.
PcmClip SynthesiseClip(const std::string& name, int sampleRate);

}  // namespace pondra
