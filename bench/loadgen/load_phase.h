#pragma once
// What the load generator's threads share: the phase being run, the counters, the samples.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace pondra::loadgen {

using Clock = std::chrono::steady_clock;

inline int64_t NowUs() {
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

enum class Phase { Connect, Create, Join, Idle, Ping, Events, Stop };

struct Shared {
  std::atomic<Phase> phase{Phase::Connect};
  std::atomic<int> connected{0};
  std::atomic<int> joined{0};
  std::atomic<int> failures{0};
  std::atomic<double> rate_per_client{0};
  std::mutex samples_mutex;
  std::vector<uint32_t> samples;    // microseconds, of the phase being measured
  std::vector<uint32_t> sample_ms;  // when each of `samples` was taken, in NowUs() / 1000
  std::atomic<bool> measuring{false};
  std::atomic<int64_t> max_send_lag_us{0};  // how far behind its schedule an event left, at worst
  std::atomic<int64_t> max_wake_lag_us{0};  // how late a load thread woke from a timed wait, at worst
  std::vector<uint32_t> late_ms;            // when a load thread sent or woke kLateUs or more late (ms, as sample_ms)
  bool spin = false;                        // lean load threads poll their sockets without sleeping
  bool cache_events = false;                // lean clients send every event with cache:true, as the game does
};

inline void NoteMax(std::atomic<int64_t>& max, int64_t value) {
  int64_t seen = max.load(std::memory_order_relaxed);
  while (value > seen && !max.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}
inline void NoteLag(Shared& shared, int64_t lag_us) { NoteMax(shared.max_send_lag_us, lag_us); }
inline constexpr int64_t kLateUs = 500;

// One load thread and its share of the rooms (4 clients each).
class Worker {
 public:
  virtual ~Worker() = default;
  virtual void Add(int room) = 0;
  virtual void Start() = 0;
  virtual void Join() = 0;
  virtual void Harvest() = 0;  // moves the samples into Shared::samples; called while paused
  std::atomic<bool> paused{false};
};

}  // namespace pondra::loadgen
