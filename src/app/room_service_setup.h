#pragma once
// The room service a run of the game talks to, from --server: none (`off`), a remote
// pondra-server (a URL), or by default the server library in this process on 127.0.0.1:7350
// with its database in the data folder, or the server already listening there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "online/room_service.h"

namespace pondra {

namespace server {
class EmbeddedServer;
}

class RoomServiceRun {
 public:
  // `server`: "" (the embedded default), "off", or "ws://host:port[/rooms]", "http://host:port"
  // or "host:port". `embeddedPort` 0 picks an ephemeral port (tests).
  // `fastClients`: the embedded server lifts its per-connection message rate limit, for a table
  // of phones whose game time runs far ahead of the wall clock.
  RoomServiceRun(const std::string& server, const std::filesystem::path& dataFolder, std::uint16_t embeddedPort,
                 bool fastClients = false);
  ~RoomServiceRun();
  RoomServiceRun(const RoomServiceRun&) = delete;
  RoomServiceRun& operator=(const RoomServiceRun&) = delete;

  const RoomServiceSettings& Settings() const { return settings_; }
  bool Enabled() const { return !settings_.url.empty(); }
  // True when this process runs the server itself.
  bool Embedded() const { return embedded_ != nullptr; }
  // Stops the server of this process (a server going away under the game, for tests).
  void StopEmbedded();

  // The rooms address for a --server text; empty when it is not one.
  static std::string RoomsUrlFor(const std::string& server);

 private:
  std::unique_ptr<server::EmbeddedServer> embedded_;
  RoomServiceSettings settings_;
};

}  // namespace pondra
