#pragma once
// The server's sockets: one listening port serving plain HTTP (handed to HttpRouter) and the
// WebSocket upgrade at /rooms (handed to RoomService), on a pool of I/O threads. transport/ is the only part
// of the server that sees Boost; this header keeps it out of everyone else's compile.
#include <cstdint>
#include <memory>

namespace pondra::server {

class RoomService;
class HttpRouter;
struct ServerMetrics;
struct ServerSettings;

class NetworkFrontEnd {
 public:
  NetworkFrontEnd(const ServerSettings& settings, RoomService& rooms, HttpRouter& router, ServerMetrics& metrics);
  ~NetworkFrontEnd();
  NetworkFrontEnd(const NetworkFrontEnd&) = delete;
  NetworkFrontEnd& operator=(const NetworkFrontEnd&) = delete;

  // Binds and starts the I/O threads; returns the bound port. Throws std::system_error when
  // the address cannot be bound (std::errc::address_in_use when another process holds it).
  uint16_t Start();
  // Closes every WebSocket politely, stops the threads and releases the room service's clients.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondra::server
