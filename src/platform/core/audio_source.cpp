/*
 * Turns a node's sound settings into calls on the world's audio output, which is told the source
 * by the id drawn in Awake. Configure has to run before Awake, because Awake sends the volume and
 * may start the clip at once.
 */
#include "platform/core/audio_source.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
int NextSourceId() {
  // Ids begin at 1, which leaves 0 for a source that has not yet woken.
  static int next = 1;
  return next++;
}
}  // namespace

void AudioSource::Configure(const nlohmann::json& params) {
  ReadSetting(params, "clip", clip);
  ReadSetting(params, "loop", loop);
  ReadSetting(params, "playOnAwake", playOnAwake);
  ReadSetting(params, "volume", volume_);
  // A template may hold a number outside 0 to 1: 1.5 becomes 1.
  volume_ = std::clamp(volume_, 0.0f, 1.0f);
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
