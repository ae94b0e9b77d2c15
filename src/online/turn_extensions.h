#pragma once
// The room properties of the turn protocol: "Turn" (the current turn number, absent before the
// first turn), "TStart" (the service clock when it began) and "FToA" + actor number (the last
// turn that player finished). Every write sends only its keys and no expected values.
#include <cstdint>
#include <string>

#include "platform/net/net_value.h"

namespace pondra {

namespace net {
class RoomClient;
}
class World;

struct TurnExtensions {
  static constexpr const char* TurnPropKey = "Turn";
  static constexpr const char* TurnStartPropKey = "TStart";
  static constexpr const char* FinishedTurnPropKey = "FToA";

  // Nothing without a room. `alongside`: further keys written in the same update.
  static void SetTurn(World& world, net::RoomClient& room, std::int32_t turn, bool setStartTime,
                      const net::Table& alongside = {});
  static std::int32_t GetTurn(const net::RoomClient& room);       // 0 when missing
  static std::int32_t GetTurnStart(const net::RoomClient& room);  // 0 when missing
  static void SetFinishedTurn(net::RoomClient& room, int actor, std::int32_t turn);
};

}  // namespace pondra
