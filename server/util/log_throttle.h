#pragma once
// Keeps a log line that an attacker can trigger at will to one a second: the line that is let
// through says how many like it were held back since the one before.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace pondra::server {

class LogThrottle {
 public:
  explicit LogThrottle(std::chrono::milliseconds interval = std::chrono::seconds(1)) : interval_(interval) {}

  // True when a line may be written now; then `held_back` is the number of lines suppressed
  // since the last one written.
  bool Allow(uint64_t& held_back) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (now < next_) {
      ++held_back_;
      return false;
    }
    next_ = now + interval_;
    held_back = held_back_;
    held_back_ = 0;
    return true;
  }

 private:
  const std::chrono::steady_clock::duration interval_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point next_{};
  uint64_t held_back_ = 0;
};

}  // namespace pondra::server
