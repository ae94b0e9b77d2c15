#include "platform/core/audio_source.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/world.h"

namespace pondra {

namespace {
int NextSourceId() {
  static int next = 1;
  return next++;
}
}  // namespace

void AudioSource::Configure(const nlohmann::json& params) {
  clip = params.value("clip", clip);
  loop = params.value("loop", loop);
  playOnAwake = params.value("playOnAwake", playOnAwake);
  volume_ = std::clamp(params.value("volume", volume_), 0.0f, 1.0f);
}

void AudioSource::Awake() {
  id_ = NextSourceId();
  GetWorld().Audio().SetVolume(id_, volume_);
  if (playOnAwake) Play();
}

void AudioSource::OnDestroy() { GetWorld().Audio().Stop(id_); }

void AudioSource::PlayOneShot(const std::string& clipName) {
  if (clipName.empty()) return;
  GetWorld().Audio().PlayOneShot(id_, clipName, volume_);
}

void AudioSource::Play() {
  if (clip.empty()) return;
  if (loop)
    GetWorld().Audio().PlayLoop(id_, clip, volume_);
  else
    GetWorld().Audio().PlayOneShot(id_, clip, volume_);
}

void AudioSource::Stop() { GetWorld().Audio().Stop(id_); }

void AudioSource::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  GetWorld().Audio().SetVolume(id_, volume_);
}

}  // namespace pondra
