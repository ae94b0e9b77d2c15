#pragma once

#include <string>

#include "platform/core/component.h"

namespace pondra {

// A sound source on a node: one-shot clips overlap, one looping clip at a time, one volume.
class AudioSource : public Component {
 public:
  void Awake() override;
  void OnDestroy() override;
  void Configure(const nlohmann::json& params) override;

  void PlayOneShot(const std::string& clipName);
  void Play();  // the source's own clip, looping when `loop` is set
  void Stop();
  void SetVolume(float volume);
  float Volume() const { return volume_; }
  int SourceId() const { return id_; }

  std::string clip;
  bool loop = false;
  bool playOnAwake = false;

 private:
  int id_ = 0;
  float volume_ = 1;
};

}  // namespace pondra
