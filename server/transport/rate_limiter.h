#pragma once
// Token bucket: `rate` messages per second, bursts of up to one second's worth.
#include <algorithm>
#include <cstdint>

namespace pondra::server {

class RateLimiter {
 public:
  explicit RateLimiter(double per_second) : rate_per_ms_(per_second / 1000.0), capacity_(per_second), tokens_(per_second) {}

  bool Allow(int64_t now_ms) {
    if (rate_per_ms_ <= 0) return true;  // 0 = unlimited
    tokens_ = std::min(capacity_, tokens_ + static_cast<double>(now_ms - last_ms_) * rate_per_ms_);
    last_ms_ = now_ms;
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }

 private:
  double rate_per_ms_;
  double capacity_;
  double tokens_;
  int64_t last_ms_ = 0;
};

}  // namespace pondra::server
