#pragma once
// Error codes of the room protocol (docs/room-protocol.md keeps the same table).
namespace pondra::server::error_code {

inline constexpr int kInvalidOperation = -2;     // malformed frame, unknown op, bad field, wrong state
inline constexpr int kBadToken = 32767;         // hello: the token is unknown, expired or revoked
inline constexpr int kNameTaken = 32766;         // create: a room of that name exists
inline constexpr int kRoomFull = 32765;
inline constexpr int kRoomClosed = 32764;
inline constexpr int kNoRandomMatch = 32760;
inline constexpr int kRoomNotFound = 32758;
inline constexpr int kAlreadyInRoom = 32750;     // join/create while already a member of a room
inline constexpr int kNoSeatToRejoin = 32748;    // rejoin: the user holds no inactive seat there
inline constexpr int kUserAlreadyActive = 32746; // the same user id is active in the room
inline constexpr int kLimitReached = 32743;      // a size or count limit of the server
inline constexpr int kDirectoryUnavailable = 32741;  // the nodes' room directory cannot be reached

}  // namespace pondra::server::error_code
