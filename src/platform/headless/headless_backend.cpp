/*
 * Settles screenshot requests at the end of a frame and works out a local clock from a start time
 * plus elapsed seconds. A capture only parks its path and callback; EndOfFrame answers the parked
 * ones in request order, each using up one queued picture or reporting failure.
 */
#include "platform/headless/headless_backend.h"

#include <ctime>
#include <fstream>

#include "platform/core/log.h"

namespace pondra {

void HeadlessBackend::CaptureScreenshot(const std::string& path, std::function<void(bool)> done) {
  RecordingBackend::CaptureScreenshot(path, nullptr);
  pendingShots_.push_back({path, std::move(done)});
}

void HeadlessBackend::EndOfFrame() {
  if (pendingShots_.empty()) return;
  // The list is emptied before any callback runs, so a callback that asks for another capture adds
  // it for the next EndOfFrame instead of changing the list being walked.
  auto shots = std::move(pendingShots_);
  pendingShots_.clear();
  for (auto& shot : shots) {
    bool ok = false;
    if (queuedPictures_.empty()) {
      LogInfo("headless: no picture to capture");
    } else {
      std::ofstream out(shot.path, std::ios::binary | std::ios::trunc);
      out << queuedPictures_.front();
      queuedPictures_.pop_front();
      ok = static_cast<bool>(out);
      if (!ok) LogWarning("headless: could not write '" + shot.path + "'");
    }
    if (shot.done) shot.done(ok);
  }
}

LocalDateTime AddSeconds(LocalDateTime t, long long seconds) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Working in UTC keeps daylight saving out of the sum: 23 December 12:00:00 plus 43200 seconds
  // gives 24 December 00:00:00.
  std::time_t base = timegm(&tm) + static_cast<std::time_t>(seconds);
  std::tm out{};
  gmtime_r(&base, &out);
  return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

LocalDateTime HeadlessBackend::LocalNow() {
  double s = elapsed ? elapsed() : 0.0;
  return AddSeconds(localStart, static_cast<long long>(s));
}

}  // namespace pondra
