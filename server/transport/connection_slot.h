/*
 * Ties the limiter's release and the gauge's decrement to destruction, so they happen together
 * when the owner lets go.
 */
#pragma once
// Holds one connection's place in the per-address count and the open-connections gauge.
#include <string>

#include "transport/front_end_shared.h"

namespace pondra::server {

class ConnectionSlot {
 public:
  // Acquire is not called here; it must already have succeeded for this address, because the
  // destructor releases it.
  ConnectionSlot(FrontEndShared& shared, std::string address) : shared_(shared), address_(std::move(address)) {
    shared_.metrics.connections_open.fetch_add(1, std::memory_order_relaxed);
  }
  ~ConnectionSlot() {
    shared_.limiter.Release(address_);
    shared_.metrics.connections_open.fetch_sub(1, std::memory_order_relaxed);
  }
  const std::string& address() const { return address_; }
  // A copy would release the slot twice.
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  FrontEndShared& shared_;
  std::string address_;
};

}  // namespace pondra::server
