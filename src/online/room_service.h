#pragma once
// Where and as whom a game world reaches the room service, and which clock its turn protocol
// reads. The application sets the process-wide address from --server; a table of phones in one
// process (tests, the console's `phone`) sets each world's own.
#include <cstdint>
#include <string>

namespace pondra {

namespace net {
class RoomClient;
}
class World;

inline constexpr const char* kGameVersion = "0.5";

struct RoomServiceSettings {
  std::string url;  // "ws://host:port/rooms"; empty: no room service, online play is off
  // The world's game time is the service's clock (docs/architecture.md, "Clocks"): set where
  // the worlds and the service are ticked together, so frames never run ahead of the network.
  bool gameTimeIsServiceClock = false;
};

void SetDefaultRoomService(RoomServiceSettings settings);
void SetRoomServiceFor(const World& world, RoomServiceSettings settings);
void ForgetRoomServiceFor(const World& world);
RoomServiceSettings RoomServiceFor(const World& world);

// The fields of the room service's hello, from one place: the player's login token when the
// game has one (the service takes the user id from it; without one the connection is
// anonymous), the id the client calls itself until the service answers, and the nickname.
struct RoomHello {
  std::string token;
  std::string userId;
  std::string nickname;
};
RoomHello HelloFor(World& world);

// The service clock in milliseconds (32 bits, wrapping; only differences matter).
std::int32_t ServiceNowMs(World& world, const net::RoomClient& client);

}  // namespace pondra
