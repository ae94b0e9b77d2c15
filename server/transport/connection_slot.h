#pragma once
// Holds one connection's place in the per-address count and the open-connections gauge, and,
// once it asks to become a WebSocket, its place among the room sessions.
#include <string>

#include "transport/front_end_shared.h"

namespace pondra::server {

class ConnectionSlot {
 public:
  ConnectionSlot(FrontEndShared& shared, std::string address) : shared_(shared), address_(std::move(address)) {
    shared_.metrics.connections_open.fetch_add(1, std::memory_order_relaxed);
  }
  ~ConnectionSlot() {
    if (websocket_) shared_.websocket_connections.fetch_sub(1, std::memory_order_relaxed);
    shared_.limiter.Release(address_);
    shared_.metrics.connections_open.fetch_sub(1, std::memory_order_relaxed);
  }
  const std::string& address() const { return address_; }
  // A place among the room sessions; false when they hold all the connections not kept for HTTP.
  bool TakeWebSocketPlace() {
    if (websocket_) return true;
    const std::size_t cap = shared_.WebSocketCap();
    std::size_t open = shared_.websocket_connections.load(std::memory_order_relaxed);
    do {
      if (cap > 0 && open >= cap) return false;
    } while (!shared_.websocket_connections.compare_exchange_weak(open, open + 1, std::memory_order_relaxed));
    websocket_ = true;
    return true;
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  FrontEndShared& shared_;
  std::string address_;
  bool websocket_ = false;  // holds a place among the room sessions
};

}  // namespace pondra::server
