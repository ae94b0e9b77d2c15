#pragma once
// Token buckets by key (an account name, a client address): `capacity` takes at once, refilled
// evenly over `window_ms`. Thread-safe; time is passed in so the limit can be tested without
// waiting. Memory stays bounded: buckets that have refilled are forgotten, and past `max_keys`
// the fullest are dropped first.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pondra::server {

class KeyedRateLimiter {
 public:
  // capacity 0 = unlimited.
  KeyedRateLimiter(int capacity, int64_t window_ms, std::size_t max_keys = 100000);

  // Takes one token of `key`; false when none is left, with the wait for the next one in
  // *retry_after_ms.
  bool TryTake(const std::string& key, int64_t now_ms, int64_t* retry_after_ms = nullptr);
  // Gives back a token taken by TryTake (the attempt turned out not to count).
  void Refund(const std::string& key, int64_t now_ms);
  std::size_t KeyCount() const;

 private:
  struct Bucket {
    double tokens = 0;
    int64_t last_ms = 0;
  };
  void Refill(Bucket& bucket, int64_t now_ms) const;
  void Prune(int64_t now_ms);  // caller holds mutex_

  double capacity_;
  double per_ms_;
  std::size_t max_keys_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// Seconds for a Retry-After header: at least one, rounded up.
inline int64_t RetryAfterSeconds(int64_t retry_after_ms) { return retry_after_ms <= 0 ? 1 : (retry_after_ms + 999) / 1000; }

}  // namespace pondra::server
