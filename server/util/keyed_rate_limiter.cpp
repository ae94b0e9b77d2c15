/*
 * Gives each key its own bucket of fractional tokens. TryTake and Refund bring a bucket up to the
 * caller's time through Refill, then take or return one token, so no background timer is needed.
 * They share one map under mutex_, which Refill and Prune expect to be held already. A new key
 * starts full, after a Prune if the map has reached max_keys_.
 */
#include "util/keyed_rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pondra::server {

KeyedRateLimiter::KeyedRateLimiter(int capacity, int64_t window_ms, std::size_t max_keys)
    : capacity_(capacity),
      per_ms_(window_ms > 0 ? static_cast<double>(capacity) / static_cast<double>(window_ms) : 0.0),
      max_keys_(std::max<std::size_t>(max_keys, 1)) {}

void KeyedRateLimiter::Refill(Bucket& bucket, int64_t now_ms) const {
  if (now_ms > bucket.last_ms) {
    // With capacity 10 over 1000 ms, per_ms_ is 0.01, so 250 ms add 2.5 tokens. An earlier time
    // adds nothing and leaves last_ms alone, so no interval counts twice.
    bucket.tokens = std::min(capacity_, bucket.tokens + static_cast<double>(now_ms - bucket.last_ms) * per_ms_);
    bucket.last_ms = now_ms;
  }
}

bool KeyedRateLimiter::TryTake(const std::string& key, int64_t now_ms, int64_t* retry_after_ms) {
  if (capacity_ <= 0) return true;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= max_keys_) Prune(now_ms);
    it = buckets_.emplace(key, Bucket{capacity_, now_ms}).first;
  }
  Bucket& bucket = it->second;
  Refill(bucket, now_ms);
  if (bucket.tokens >= 1.0) {
    bucket.tokens -= 1.0;
    return true;
  }
  // With 0.25 tokens at 0.01 per ms, the wait is 0.75 / 0.01 = 75 ms.
  if (retry_after_ms) {
    *retry_after_ms = per_ms_ > 0 ? static_cast<int64_t>(std::ceil((1.0 - bucket.tokens) / per_ms_)) : INT64_MAX;
  }
  return false;
}

void KeyedRateLimiter::Refund(const std::string& key, int64_t now_ms) {
  if (capacity_ <= 0) return;
  std::lock_guard lock(mutex_);
  const auto it = buckets_.find(key);
  if (it == buckets_.end()) return;  // already forgotten as full
  Refill(it->second, now_ms);
  it->second.tokens = std::min(capacity_, it->second.tokens + 1.0);
}

std::size_t KeyedRateLimiter::KeyCount() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

void KeyedRateLimiter::Prune(int64_t now_ms) {
  // A refilled bucket holds nothing a new one would not: forget those first.
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    Refill(it->second, now_ms);
    it = it->second.tokens >= capacity_ ? buckets_.erase(it) : std::next(it);
  }
  if (buckets_.size() < max_keys_) return;
  // Still full: drop the half that is closest to refilled, so the most limited keys stay limited.
  std::vector<std::pair<double, std::string>> by_tokens;
  by_tokens.reserve(buckets_.size());
  for (const auto& [key, bucket] : buckets_) by_tokens.emplace_back(bucket.tokens, key);
  const auto half = by_tokens.begin() + static_cast<std::ptrdiff_t>(by_tokens.size() / 2);
  // Partitions without a full sort: of tokens 5, 1, 4, 2 the buckets holding 5 and 4 go.
  std::nth_element(by_tokens.begin(), half, by_tokens.end(), std::greater<>());
  for (auto it = by_tokens.begin(); it != half; ++it) buckets_.erase(it->second);
}

}  // namespace pondra::server
