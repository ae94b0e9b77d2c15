#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/recording_backend.h"

namespace pondra {

// The test backend: draws nothing and plays nothing; every request is recorded (see
// RecordingBackend) so tests and the script console can read it back.
class HeadlessBackend : public RecordingBackend {
 public:
  void CaptureScreenshot(const std::string& path, std::function<void(bool)> done) override;
  LocalDateTime LocalNow() override;

  void EndOfFrame() override;

  // The headless backend draws nothing, so a capture has no picture and reports failure. A test
  // may queue the bytes that the next captures write to their paths, each then reporting success.
  void QueueScreenshotPicture(std::string bytes) { queuedPictures_.push_back(std::move(bytes)); }

  // The local clock: a fixed start plus the seconds given by `elapsed` (the fixture passes game time).
  void SetLocalTime(LocalDateTime start) { localStart = start; }
  std::function<double()> elapsed;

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
