#pragma once
// Counters shared by every part of the server, read by /metrics. Relaxed atomics: the numbers
// are statistics, never used to order anything.
#include <atomic>
#include <cstdint>

namespace pondra::server {

struct ServerMetrics {
  std::atomic<int64_t> connections_open{0};
  std::atomic<uint64_t> connections_total{0};
  std::atomic<uint64_t> connections_refused{0};
  std::atomic<int64_t> room_sessions_open{0};
  std::atomic<uint64_t> frames_in{0};
  std::atomic<uint64_t> frames_out{0};
  std::atomic<uint64_t> events_in{0};
  std::atomic<uint64_t> events_out{0};
  std::atomic<uint64_t> events_not_cached{0};       // sent with cache:true, relayed, not kept (a cache was full)
  std::atomic<uint64_t> rooms_closed_for_space{0};  // rooms without active members closed for full caches or tables
  std::atomic<uint64_t> protocol_errors{0};
  std::atomic<uint64_t> rate_limited_closes{0};
  std::atomic<uint64_t> slow_reader_closes{0};     // "reader too slow", by queue size or a stalled write
  std::atomic<int64_t> queued_report_bytes{0};     // reports waiting in connections' write queues
  std::atomic<uint64_t> accept_errors{0};          // failed accepts (out of descriptors, say)
  std::atomic<uint64_t> connections_shed{0};       // closed at once for lack of descriptors
  std::atomic<uint64_t> room_sessions_refused{0};  // upgrades refused: the rest is kept for HTTP
  std::atomic<uint64_t> frame_timeout_closes{0};   // WebSockets closed for a frame that did not complete in time
  std::atomic<uint64_t> http_requests{0};
  std::atomic<uint64_t> http_client_errors{0};
  std::atomic<uint64_t> http_server_errors{0};
  std::atomic<uint64_t> record_reads{0};  // single records, top rows, whole collections
  std::atomic<uint64_t> record_puts{0};
  std::atomic<uint64_t> record_put_failures{0};
  std::atomic<uint64_t> logins{0};
  std::atomic<uint64_t> login_failures{0};
  std::atomic<uint64_t> http_rate_limited{0};
};

inline void Bump(std::atomic<uint64_t>& counter, uint64_t by = 1) { counter.fetch_add(by, std::memory_order_relaxed); }

}  // namespace pondra::server
