#include "online/turn_extensions.h"

#include "online/room_service.h"
#include "platform/net/room_client.h"

namespace pondra {

namespace {
std::int32_t RoomInt(const net::RoomClient& room, const char* key) {
  const net::RoomInfo* info = room.CurrentRoom();
  if (!info) return 0;
  const std::int32_t* value = net::Find<std::int32_t>(info->properties, key);
  return value ? *value : 0;
}
}  // namespace

void TurnExtensions::SetTurn(World& world, net::RoomClient& room, std::int32_t turn, bool setStartTime,
                             const net::Table& alongside) {
  if (!room.CurrentRoom()) return;
  net::Table changes = alongside;
  changes[TurnPropKey] = turn;
  if (setStartTime) changes[TurnStartPropKey] = ServiceNowMs(world, room);
  room.SetRoomProperties(changes);
}

std::int32_t TurnExtensions::GetTurn(const net::RoomClient& room) { return RoomInt(room, TurnPropKey); }
std::int32_t TurnExtensions::GetTurnStart(const net::RoomClient& room) { return RoomInt(room, TurnStartPropKey); }

void TurnExtensions::SetFinishedTurn(net::RoomClient& room, int actor, std::int32_t turn) {
  if (!room.CurrentRoom()) return;
  room.SetRoomProperties({{FinishedTurnPropKey + std::to_string(actor), turn}});
}

}  // namespace pondra
