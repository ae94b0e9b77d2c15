#pragma once
// pondra-server as a library: the game runs it in-process (127.0.0.1:7350, database in its
// data folder) and tests run it on an ephemeral loopback port. No Boost in this header.
#include <cstdint>
#include <memory>
#include <string>

#include "config/server_settings.h"

namespace pondra::server {

struct RoomCounts {
  std::size_t clients = 0;
  std::size_t rooms = 0;
  std::size_t active_members = 0;
  std::size_t inactive_members = 0;
  std::size_t cached_events = 0;
  std::size_t cached_bytes = 0;    // of every room's event cache
  std::size_t property_bytes = 0;  // of every room's property tables
};

// DirectoryError: the room directory (ServerSettings::cluster) cannot be reached or refused the node.
enum class StartResult { Started, AddressInUse, DatabaseError, BindError, DirectoryError };

class EmbeddedServer {
 public:
  explicit EmbeddedServer(ServerSettings settings);
  ~EmbeddedServer();  // stops if running
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // Opens the database and binds. On AddressInUse another process (typically a server that is
  // already running) holds the port, and the game can simply use that one.
  StartResult Start(std::string* error = nullptr);
  void Stop();  // idempotent; closes every connection and commits queued record writes
  bool Running() const;

  uint16_t Port() const;         // the bound port (the chosen one, or the ephemeral one)
  std::string HttpBase() const;  // "http://ADDRESS:PORT"
  std::string RoomsUrl() const;  // "ws://ADDRESS:PORT/rooms"
  const ServerSettings& Settings() const;
  RoomCounts Counts() const;  // what the room service holds right now (zeros when stopped)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondra::server
