#pragma once
// Small helpers of the load generator's phases: percentiles of samples, a bounded wait.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "load_phase.h"

namespace pondra::loadgen {

// The p-th fraction (0..1) of `v`, reordering it.
inline uint32_t Percentile(std::vector<uint32_t>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// The p-th fraction of the samples of each `window_ms` slice of time (by `at_ms`, when each was
// taken), in time order: a tail that comes back periodically shows as windows far above the rest.
struct WindowPercentile {
  uint32_t start_ms = 0;  // as `at_ms`
  uint32_t value = 0;
};
inline std::vector<WindowPercentile> WindowPercentiles(const std::vector<uint32_t>& samples, const std::vector<uint32_t>& at_ms,
                                                       uint32_t window_ms, double p) {
  std::vector<WindowPercentile> result;
  if (samples.empty() || samples.size() != at_ms.size() || window_ms == 0) return result;
  const uint32_t first = *std::min_element(at_ms.begin(), at_ms.end());
  std::vector<std::vector<uint32_t>> windows;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t w = (at_ms[i] - first) / window_ms;
    if (w >= windows.size()) windows.resize(w + 1);
    windows[w].push_back(samples[i]);
  }
  for (std::size_t w = 0; w < windows.size(); ++w) {
    if (!windows[w].empty()) result.push_back({first + static_cast<uint32_t>(w) * window_ms, Percentile(windows[w], p)});
  }
  return result;
}

// Polls `done` until it holds or `seconds` pass; false on the time-out.
inline bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace pondra::loadgen
