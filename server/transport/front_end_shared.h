#pragma once
// State every connection of the network front end shares.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "config/server_settings.h"
#include "metrics/server_metrics.h"
#include "rooms/room_service.h"
#include "transport/address_limiter.h"
#include "transport/idle_connections.h"
#include "util/log_throttle.h"

namespace pondra::server {

class HttpRouter;
class Mailbox;
class WebSocketSession;

struct FrontEndShared {
  FrontEndShared(const ServerSettings& s, RoomService& r, HttpRouter& h, ServerMetrics& m)
      : settings(s), rooms(r), router(h), metrics(m), limiter(s.connections.max_connections_per_address) {}

  // Room sessions may take the connection cap less the connections kept for HTTP (0 = no cap).
  std::size_t WebSocketCap() const {
    const std::size_t cap = max_connections.load(std::memory_order_relaxed);
    const auto reserved = static_cast<std::size_t>(std::max(settings.connections.http_reserved_connections, 0));
    if (cap == 0) return 0;
    return cap > 2 * reserved ? cap - reserved : std::max<std::size_t>(cap / 2, 1);
  }

  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }

  const ServerSettings& settings;
  RoomService& rooms;
  HttpRouter& router;
  ServerMetrics& metrics;
  AddressLimiter limiter;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<ClientId> next_client{1};
  std::mutex sessions_mutex;
  std::unordered_map<ClientId, std::weak_ptr<WebSocketSession>> sessions;
  std::vector<Mailbox*> homes;  // one per I/O thread; a room's connections move to homes[room % size]
  IdleConnections idle_http;
  // For the descriptors there are, less the reserve (0 = no cap); lowered when an accept finds
  // the descriptors gone before the cap was reached.
  std::atomic<std::size_t> max_connections{0};
  std::atomic<std::size_t> websocket_connections{0};  // upgraded or upgrading (ConnectionSlot)
  // Lines any client can cause, one a second each.
  LogThrottle rate_limit_log;
  LogThrottle slow_reader_log;
  LogThrottle accept_error_log;
  LogThrottle websocket_cap_log;
  LogThrottle frame_timeout_log;
};

}  // namespace pondra::server
