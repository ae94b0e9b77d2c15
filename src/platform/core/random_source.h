#pragma once

#include <cstdint>
#include <deque>
#include <random>

namespace pondra {

// The one random source of a world. Tests and the script console queue exact values: a queued
// die value answers the next Range(1, 7), a queued float the next Value().
class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed = 0x5EED) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }
  // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  float Range(float minInclusive, float maxInclusive);
  float Value();  // uniform in [0, 1]
  void QueueInt(int value) { ints_.push_back(value); }
  void QueueFloat(float value) { floats_.push_back(value); }
  std::size_t QueuedInts() const { return ints_.size(); }

 private:
  std::mt19937_64 engine_;
  std::deque<int> ints_;
  std::deque<float> floats_;
};

}  // namespace pondra
