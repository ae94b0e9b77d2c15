#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondra::server {

// One encoded report, shared by every recipient of a broadcast.
using Frame = std::shared_ptr<const std::vector<uint8_t>>;

// The room service's view of one connection. Implementations queue and return at once: they
// are called with the service's lock held and must never call back into the service.
class ClientOutbox {
 public:
  virtual ~ClientOutbox() = default;
  virtual void Send(Frame frame) = 0;
  virtual void Close(int websocket_code, std::string reason) = 0;
  // The connection's client joined the room `room_key` (the same for every member of a room).
  // Called from the connection's own calls into the service, with its locks held; a hint the
  // network layer may use to serve a room's connections from one thread.
  virtual void JoinedRoom(uint64_t /*room_key*/) {}
};

}  // namespace pondra::server
