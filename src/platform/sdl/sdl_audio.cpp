#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/log.h"

namespace pondra {

namespace {
constexpr int kRate = 44100;
}

SdlAudio::SdlAudio() : owner_(kChannels, 0) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogWarning(std::string("sound: no audio device (") + SDL_GetError() + "); the game runs silent");
    return;
  }
  // The exact format asked for, so the synthesised samples need no conversion here.
  if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    LogWarning(std::string("sound: no audio device (") + Mix_GetError() + "); the game runs silent");
    // Undoes the successful subsystem start, because the destructor returns early when `open_` is
    // false.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  open_ = true;
  Mix_AllocateChannels(kChannels);
  for (const auto& name : ClipNames())
    if (name != "music") Adopt(name, SynthesiseClip(name, kRate));
#ifdef __EMSCRIPTEN__
  // The page has one thread: the track is made on the first frame's poll instead.
  music_ = std::async(std::launch::deferred, [] { return SynthesiseClip("music", kRate); });
#else
  music_ = std::async(std::launch::async, [] { return SynthesiseClip("music", kRate); });
#endif
}

void SdlAudio::Adopt(const std::string& name, const PcmClip& pcm) {
  auto clip = std::make_unique<Clip>();
  clip->pcm.resize(pcm.samples.size() * 2);
  for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
    auto v = static_cast<std::int16_t>(std::lround(std::clamp(pcm.samples[i], -1.0f, 1.0f) * 32767.0f));
    clip->pcm[2 * i] = v;
    clip->pcm[2 * i + 1] = v;
  }
  clip->chunk =
      Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(clip->pcm.data()), static_cast<Uint32>(clip->pcm.size() * sizeof(std::int16_t)));
  if (clip->chunk) clips_[name] = std::move(clip);
}

void SdlAudio::Poll() {
  // A deferred future reports `deferred`, not `timeout`, so it passes this check and get() makes
  // the track right here.
  if (!music_.valid() || music_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) return;
  // get() leaves `music_` invalid, so the PlayLoop calls below start the loops instead of queueing
  // them again.
  Adopt("music", music_.get());
  auto waiting = std::move(pendingLoops_);
  pendingLoops_.clear();
  for (auto& [source, loop] : waiting) PlayLoop(source, loop.clip, volumes_[source]);
}

void SdlAudio::WaitForClips() {
  if (music_.valid()) music_.wait();
  Poll();
}

SdlAudio::~SdlAudio() {
  if (music_.valid()) music_.wait();
  if (!open_) return;
  Mix_HaltChannel(-1);
  for (auto& [name, clip] : clips_) Mix_FreeChunk(clip->chunk);  // the samples stay ours
  clips_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Maps 0..1 to the mixer's 0..128, so 0.5 becomes 64.
int SdlAudio::MixerVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

Mix_Chunk* SdlAudio::Find(const std::string& name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second->chunk;
  // insert reports whether the name is new, which limits the warning to one per name.
  if (unknownLogged_.insert(name).second) LogWarning("sound: no clip named '" + name + "'");
  return nullptr;
}

int SdlAudio::Start(int source, Mix_Chunk* chunk, float volume, int loops) {
  volumes_[source] = volume;
  int channel = Mix_PlayChannel(-1, chunk, loops);
  if (channel < 0 || channel >= kChannels) return -1;  // every channel busy: this one is dropped
  owner_[static_cast<std::size_t>(channel)] = source;
  // Set on each start, since a channel keeps the volume of its previous clip.
  Mix_Volume(channel, MixerVolume(volume));
  return channel;
}

void SdlAudio::PlayOneShot(int source, const std::string& clip, float volume) {
  if (!open_) return;
  if (Mix_Chunk* chunk = Find(clip)) Start(source, chunk, volume, 0);
}

void SdlAudio::PlayLoop(int source, const std::string& clip, float volume) {
  if (!open_) return;
  if (clip == "music" && music_.valid()) {  // still being made: starts as soon as it is ready
    volumes_[source] = volume;
    pendingLoops_[source] = {clip};
    return;
  }
  Mix_Chunk* chunk = Find(clip);
  if (!chunk) return;
  if (auto it = loopChannel_.find(source); it != loopChannel_.end()) {
    // The old loop's channel may since have passed to another source, which must not be cut off.
    if (owner_[static_cast<std::size_t>(it->second)] == source) Mix_HaltChannel(it->second);
    loopChannel_.erase(it);
  }
  int channel = Start(source, chunk, volume, -1);
  if (channel >= 0) loopChannel_[source] = channel;
}

void SdlAudio::SetVolume(int source, float volume) {
  // Remembered even when nothing plays, so a waiting loop starts at the latest volume.
  volumes_[source] = volume;
  if (!open_) return;
  for (int ch = 0; ch < kChannels; ++ch)
    if (owner_[static_cast<std::size_t>(ch)] == source && Mix_Playing(ch)) Mix_Volume(ch, MixerVolume(volume));
}

void SdlAudio::Stop(int source) {
  loopChannel_.erase(source);
  pendingLoops_.erase(source);
  if (!open_) return;
  for (int ch = 0; ch < kChannels; ++ch)
    if (owner_[static_cast<std::size_t>(ch)] == source && Mix_Playing(ch)) Mix_HaltChannel(ch);
}

int SdlAudio::PlayingChannels(int source) const {
  int n = 0;
  if (!open_) return 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if (owner_[static_cast<std::size_t>(ch)] == source && Mix_Playing(ch)) ++n;
  return n;
}

std::vector<int> SdlAudio::ChannelVolumes(int source) const {
  std::vector<int> out;
  if (!open_) return out;
  for (int ch = 0; ch < kChannels; ++ch)
    if (owner_[static_cast<std::size_t>(ch)] == source && Mix_Playing(ch)) out.push_back(Mix_Volume(ch, -1));
  return out;
}

}  // namespace pondra
