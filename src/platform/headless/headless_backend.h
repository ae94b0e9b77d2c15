#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/backend.h"

namespace pondra {

// The test backend: draws nothing, plays nothing, and records every request so tests and the
// script console can read them back.
class HeadlessBackend : public Backend {
 public:
  struct SoundPlayed {
    int source;
    std::string clip;
    float volume;
    bool loop;
  };

  // PlatformServices
  void ShowToast(const std::string& text) override { toasts.push_back(text); }
  void Vibrate() override { ++vibrations; }
  void OpenUrl(const std::string& url) override { openedUrls.push_back(url); }
  void Share(const ShareRequest& request) override { shares.push_back(request); }
  void SetClipboardText(const std::string& text) override { clipboard = text; }
  void KeepScreenAwake(bool awake) override { screenAwake = awake; }
  void CaptureScreenshot(const std::string& path, std::function<void(bool)> done) override;
  LocalDateTime LocalNow() override;
  void Quit() override { quitRequested = true; }

  // AudioOutput
  void PlayOneShot(int source, const std::string& clip, float volume) override;
  void PlayLoop(int source, const std::string& clip, float volume) override;
  void SetVolume(int source, float volume) override { volumes[source] = volume; }
  void Stop(int source) override { loops.erase(source); }

  void EndOfFrame() override;

  // The headless backend draws nothing, so a capture has no picture and reports failure. A test
  // may queue the bytes that the next captures write to their paths, each then reporting success.
  void QueueScreenshotPicture(std::string bytes) { queuedPictures_.push_back(std::move(bytes)); }

  // The local clock: a fixed start plus the seconds given by `elapsed` (the fixture passes game time).
  void SetLocalTime(LocalDateTime start) { localStart = start; }
  std::function<double()> elapsed;

  std::vector<std::string> toasts;
  int vibrations = 0;
  std::vector<std::string> openedUrls;
  std::vector<ShareRequest> shares;
  std::string clipboard;
  bool screenAwake = false;
  bool quitRequested = false;
  std::vector<SoundPlayed> sounds;
  std::map<int, float> volumes;
  std::map<int, std::string> loops;
  std::vector<std::string> screenshotsRequested;
  LocalDateTime localStart{2026, 12, 23, 12, 0, 0};

 private:
  struct PendingShot {
    std::string path;
    std::function<void(bool)> done;
  };
  std::vector<PendingShot> pendingShots_;
  std::deque<std::string> queuedPictures_;
};

// Adds `seconds` to a calendar time (Gregorian, no time zone changes).
LocalDateTime AddSeconds(LocalDateTime t, long long seconds);

}  // namespace pondra
