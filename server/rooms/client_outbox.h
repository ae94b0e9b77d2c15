#pragma once
#include <cstdint>
#include <functional>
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
  // Whether the connection runs tasks on its own thread (RunOnOwnThread). Without it the service
  // does in place what it would otherwise look up elsewhere.
  virtual bool HasOwnThread() const { return false; }
  // Runs `task` on the connection's own thread, after the call in progress and never alongside
  // the connection's other calls into the service, with the time then: how the service answers
  // what it looked up on other threads (a hello's token read from the database). Any thread.
  virtual void RunOnOwnThread(std::function<void(int64_t now_ms)> /*task*/) {}
};

}  // namespace pondra::server
