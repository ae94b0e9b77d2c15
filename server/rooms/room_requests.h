#pragma once
// The client-to-server operations of the room protocol, as typed values. The wire form
// (one CBOR map per WebSocket binary frame) is described in docs/room-protocol.md.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "wire/room_protocol.h"

namespace pondra::server {

using wire::kFirstRedirectVersion;
using wire::kOldestProtocolVersion;
using wire::kProtocolVersion;
using wire::RoomOptions;

struct HelloRequest {
  int protocol = 0;
  std::string game_version;
  std::string token;  // from /auth/login or /auth/guest; empty: an anonymous connection
  std::string nickname;
};
// `sent_on`: the request follows a redirect; it is answered here, never sent on again.
struct JoinRandomRequest {
  int max_players = 0;
  bool sent_on = false;
  // With `create`: when no room matches, a room of `max_players` with these options is made in
  // the same step (visible and open), so searches at the same moment meet in one room.
  bool create = false;
  int player_ttl_ms = 0;
  int empty_room_ttl_ms = 0;
};
struct CreateRoomRequest {
  std::string name;  // empty: the server names the room
  RoomOptions options;
  bool sent_on = false;
};
struct JoinRoomRequest {
  std::string name;
  bool rejoin = false;
  bool sent_on = false;
};
struct LeaveRequest {
  bool become_inactive = true;
};
struct RaiseEventRequest {
  uint8_t code = 0;
  nlohmann::json data;  // a flat table (object) or null
  bool cache = false;
};
struct SetPropertiesRequest {
  int actor = 0;              // 0 = the room's properties
  nlohmann::json properties;  // flat table; a null value removes the key
};
struct NicknameRequest {
  std::string nickname;
};
struct PingRequest {
  int64_t client_time = 0;
};
struct StatsRequest {};

using RequestBody = std::variant<HelloRequest, JoinRandomRequest, CreateRoomRequest, JoinRoomRequest, LeaveRequest,
                                 RaiseEventRequest, SetPropertiesRequest, NicknameRequest, PingRequest, StatsRequest>;

struct Request {
  uint32_t id = 0;  // echoed in the answer; 0 when the client does not care
  std::string op;
  RequestBody body;
};

}  // namespace pondra::server
