#pragma once

#include <functional>
#include <string>

#include "platform/core/math_types.h"

namespace pondra {

struct ShareRequest {
  std::string action;  // "android.intent.action.SEND"
  std::string type;    // "image/png"
  std::string subject;
  std::string text;
  std::string imagePath;  // the picture being shared, a file under the data folder
  std::string stream;     // the picture's address handed to the receiving app: "file://" + imagePath
};

struct LocalDateTime {
  int year = 2026, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// What the game needs of the device beyond the scene tree. The window backend serves these for
// real; the headless backend records them for tests. A service a backend cannot give logs a
// warning and does nothing.
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;
  virtual void ShowToast(const std::string& text) = 0;
  virtual void Vibrate() = 0;
  virtual void OpenUrl(const std::string& url) = 0;
  virtual void Share(const ShareRequest& request) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  virtual void KeepScreenAwake(bool awake) = 0;
  // Writes the frame being drawn to a PNG once it is finished; `done(false)` when there is none.
  virtual void CaptureScreenshot(const std::string& path, std::function<void(bool ok)> done) = 0;
  virtual LocalDateTime LocalNow() = 0;
  virtual void Quit() = 0;
  // The canvas in canvas units: 720 x 1280 on a phone-shaped screen; wider in a window wider
  // than tall.
  virtual Vec2 CanvasSize() const { return {720, 1280}; }
  // Makes the PNG `pngBytes` (a downloaded picture) drawable as the picture `name`, replacing
  // one of that name. False when the bytes are not a PNG the backend can read.
  virtual bool AddPicture(const std::string& name, const std::string& pngBytes) = 0;
};

// The PNG signature: the first check of any picture bytes from outside.
inline bool LooksLikePng(const std::string& bytes) { return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0; }

// Audio sources by id: one-shot clips overlap on their source; a looping clip replaces the
// source's previous loop. Volume is per source, 0..1.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void PlayOneShot(int source, const std::string& clip, float volume) = 0;
  virtual void PlayLoop(int source, const std::string& clip, float volume) = 0;
  virtual void SetVolume(int source, float volume) = 0;
  virtual void Stop(int source) = 0;
};

}  // namespace pondra
