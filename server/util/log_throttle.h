#pragma once
// One log line per interval for a failure that may repeat many times a second: the first
// occurrence is written at once, later ones are counted and folded into the next line.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace pondra::server {

class LogThrottle {
 public:
  explicit LogThrottle(std::chrono::milliseconds interval = std::chrono::seconds(1)) : interval_(interval) {}

  // True when a line may be written now; *folded is how many occurrences were skipped since
  // the last line.
  bool Allow(uint64_t* folded) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (written_ && now - last_ < interval_) {
      ++skipped_;
      return false;
    }
    written_ = true;
    last_ = now;
    *folded = skipped_;
    skipped_ = 0;
    return true;
  }

 private:
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  bool written_ = false;
  std::chrono::steady_clock::time_point last_{};
  uint64_t skipped_ = 0;
};

}  // namespace pondra::server
