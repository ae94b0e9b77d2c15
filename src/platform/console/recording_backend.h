#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/backend.h"

namespace pondra {

// Wraps the backend that runs the game (the headless one or the window) and records every
// request the game makes of it, so the script console and tests can read them back. Every call
// goes on to the wrapped backend; without one it is only recorded.
class RecordingBackend : public Backend {
 public:
  struct SoundPlayed {
    int source;
    std::string clip;
    float volume;
    bool loop;
  };

  RecordingBackend() = default;
  // A pointer, not a reference: a reference to a backend that is itself a recorder would pick
  // the copy constructor instead.
  explicit RecordingBackend(Backend* inner) : inner_(inner) {}
  RecordingBackend(const RecordingBackend&) = delete;
  RecordingBackend& operator=(const RecordingBackend&) = delete;

  // PlatformServices
  void ShowToast(const std::string& text) override;
  void Vibrate() override;
  void OpenUrl(const std::string& url) override;
  void Share(const ShareRequest& request) override;
  void SetClipboardText(const std::string& text) override;
  void KeepScreenAwake(bool awake) override;
  void CaptureScreenshot(const std::string& path, std::function<void(bool)> done) override;
  LocalDateTime LocalNow() override;
  void Quit() override;
  Vec2 CanvasSize() const override { return inner_ ? inner_->CanvasSize() : canvasSize; }
  bool AddPicture(const std::string& name, const std::string& pngBytes) override;

  // AudioOutput
  void PlayOneShot(int source, const std::string& clip, float volume) override;
  void PlayLoop(int source, const std::string& clip, float volume) override;
  void SetVolume(int source, float volume) override;
  void Stop(int source) override;

  // Backend
  bool WantsDrawList() const override { return inner_ && inner_->WantsDrawList(); }
  void Render(const DrawList& frame) override;
  void EndOfFrame() override;

  // While false, calls go on to the wrapped backend without being recorded.
  bool recording = true;

  std::vector<std::string> toasts;
  Vec2 canvasSize{720, 1280};  // the screen's shape in canvas units without a wrapped backend (tests set it)

  std::map<std::string, std::size_t> addedPictures;  // picture name -> PNG bytes, for tests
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

 private:
  Backend* inner_ = nullptr;
};

}  // namespace pondra
