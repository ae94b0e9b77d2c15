#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/platform_services.h"
#include "platform/sdl/sound_synth.h"

namespace pondra {

// Sound through SDL_mixer: every audio source of the game is a set of mixer channels; one-shot
// clips overlap on free channels, a source has at most one loop, and a source's volume applies
// to whatever it is playing. The clips are synthesised when the device opens. Without an audio
// device the game runs silent: one warning, and every call does nothing.
class SdlAudio : public AudioOutput {
 public:
  static constexpr int kChannels = 32;

  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool Available() const { return open_; }
  // Takes in clips finished in the background (the long music track is made while the first
  // frames are drawn) and starts the loops that were waiting for them. Called every frame.
  void Poll();
  // Waits until every clip is made (tests, benchmarks).
  void WaitForClips();

  void PlayOneShot(int source, const std::string& clip, float volume) override;
  void PlayLoop(int source, const std::string& clip, float volume) override;
  void SetVolume(int source, float volume) override;
  void Stop(int source) override;

  // What is sounding now: channels busy with `source`'s clips, and their mixer volume (0..128).
  int PlayingChannels(int source) const;
  std::vector<int> ChannelVolumes(int source) const;
  bool HasClip(const std::string& name) const { return clips_.count(name) > 0; }

 private:
  struct Clip {
    std::vector<std::int16_t> pcm;  // interleaved stereo, the device's format
    Mix_Chunk* chunk = nullptr;
  };
  struct PendingLoop {
    std::string clip;
  };
  void Adopt(const std::string& name, const PcmClip& pcm);
  Mix_Chunk* Find(const std::string& name);
  int Start(int source, Mix_Chunk* chunk, float volume, int loops);
  static int MixerVolume(float volume);

  bool open_ = false;
  std::map<std::string, std::unique_ptr<Clip>> clips_;
  std::vector<int> owner_;  // per channel: the source that last started it
  std::map<int, float> volumes_;
  std::map<int, int> loopChannel_;
  std::set<std::string> unknownLogged_;
  std::future<PcmClip> music_;
  std::map<int, PendingLoop> pendingLoops_;
};

}  // namespace pondra
