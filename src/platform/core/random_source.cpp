/*
 * Draws numbers from the seeded engine unless a queued value is waiting, which is used up first
 * and clamped into the requested range.
 */
#include "platform/core/random_source.h"

#include <algorithm>

namespace pondra {

int RandomSource::Range(int minInclusive, int maxExclusive) {
  // An empty range leaves both the queue and the engine untouched.
  if (maxExclusive <= minInclusive) return minInclusive;
  if (!ints_.empty()) {
    int v = ints_.front();
    ints_.pop_front();
    // A queued 9 answers Range(1, 7) with 6.
    return std::clamp(v, minInclusive, maxExclusive - 1);
  }
  std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
  return dist(engine_);
}

float RandomSource::Value() {
  if (!floats_.empty()) {
    float v = floats_.front();
    floats_.pop_front();
    return std::clamp(v, 0.0f, 1.0f);
  }
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine_);
}

// Goes through Value, so it uses up queued floats as fractions: a queued 0.5 makes Range(2, 4)
// return 3.
float RandomSource::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

}  // namespace pondra
