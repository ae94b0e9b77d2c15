#pragma once
// The words of the room protocol (docs/room-protocol.md), written once for the server, the
// game's room client and the load generator: the protocol version, a room's options, the op
// and key names of requests and reports, the error codes, and the reports that are written as
// bytes. A frame is one CBOR map; "op" names what it is.
#include <cstdint>
#include <span>
#include <vector>

namespace pondra::wire {

inline constexpr int kProtocolVersion = 3;
inline constexpr int kOldestProtocolVersion = 1;  // served as a hello without a token
inline constexpr int kFirstRedirectVersion = 3;   // clients that follow a redirect to another node

struct RoomOptions {
  int max_players = 0;  // 0 = no limit
  bool visible = true;  // matchable by random join
  bool open = true;
  int player_ttl_ms = 0;      // how long a departed member keeps its seat; negative: while the room lives
  int empty_room_ttl_ms = 0;  // how long a room without active members lives
};

// The values of "op": requests of the client, then reports of the server ("event", "props",
// "nick", "stats" are both).
namespace room_op {
inline constexpr char kHello[] = "hello";
inline constexpr char kJoinRandom[] = "join_random";
inline constexpr char kCreate[] = "create";
inline constexpr char kJoin[] = "join";
inline constexpr char kLeave[] = "leave";
inline constexpr char kEvent[] = "event";
inline constexpr char kProps[] = "props";
inline constexpr char kNick[] = "nick";
inline constexpr char kPing[] = "ping";
inline constexpr char kStats[] = "stats";
inline constexpr char kConnected[] = "connected";
inline constexpr char kLobby[] = "lobby";
inline constexpr char kJoined[] = "joined";
inline constexpr char kLeft[] = "left";
inline constexpr char kError[] = "error";
inline constexpr char kRedirect[] = "redirect";
inline constexpr char kMemberJoined[] = "member_joined";
inline constexpr char kMemberActive[] = "member_active";
inline constexpr char kMemberLeft[] = "member_left";
inline constexpr char kMaster[] = "master";
inline constexpr char kPong[] = "pong";
inline constexpr char kBatch[] = "batch";
}  // namespace room_op

// The keys of the frames' maps.
namespace room_key {
inline constexpr char kOp[] = "op";
inline constexpr char kId[] = "id";
inline constexpr char kProtocol[] = "protocol";
inline constexpr char kGame[] = "game";
inline constexpr char kToken[] = "token";
inline constexpr char kNick[] = "nick";
inline constexpr char kUser[] = "user";
inline constexpr char kName[] = "name";
inline constexpr char kMax[] = "max";
inline constexpr char kVisible[] = "visible";
inline constexpr char kOpen[] = "open";
inline constexpr char kPlayerTtl[] = "player_ttl";
inline constexpr char kEmptyTtl[] = "empty_ttl";
inline constexpr char kCreate[] = "create";
inline constexpr char kSentOn[] = "sent_on";
inline constexpr char kRejoin[] = "rejoin";
inline constexpr char kInactive[] = "inactive";
inline constexpr char kCode[] = "code";
inline constexpr char kData[] = "data";
inline constexpr char kCache[] = "cache";
inline constexpr char kSender[] = "sender";
inline constexpr char kActor[] = "actor";
inline constexpr char kProps[] = "props";
inline constexpr char kTime[] = "t";           // the client's clock in a ping and its pong
inline constexpr char kServerTime[] = "time";  // the server's clock
inline constexpr char kReq[] = "req";          // the op an error or redirect answers
inline constexpr char kMsg[] = "msg";
inline constexpr char kUrl[] = "url";
inline constexpr char kRoom[] = "room";
inline constexpr char kMembers[] = "members";
inline constexpr char kMember[] = "member";
inline constexpr char kMaster[] = "master";
inline constexpr char kPlayers[] = "players";
inline constexpr char kMsgs[] = "msgs";
inline constexpr char kBy[] = "by";  // the actor that set properties
inline constexpr char kRooms[] = "rooms";
inline constexpr char kNode[] = "node";
}  // namespace room_key

// The error codes of "error" reports (docs/room-protocol.md keeps the same table).
namespace room_error {
inline constexpr int kInvalidOperation = -2;  // malformed frame, unknown op, bad field, wrong state
inline constexpr int kBadToken = 32767;       // hello: the token is unknown, expired or revoked
inline constexpr int kNameTaken = 32766;      // create: a room of that name exists
inline constexpr int kRoomFull = 32765;
inline constexpr int kRoomClosed = 32764;
inline constexpr int kNoRandomMatch = 32760;
inline constexpr int kRoomNotFound = 32758;
inline constexpr int kAlreadyInRoom = 32750;         // join/create while already a member of a room
inline constexpr int kNoSeatToRejoin = 32748;        // rejoin: the user holds no inactive seat there
inline constexpr int kUserAlreadyActive = 32746;     // the same user id is active in the room
inline constexpr int kLimitReached = 32743;          // a size or count limit of the server
inline constexpr int kDirectoryUnavailable = 32741;  // the nodes' room directory cannot be reached
}  // namespace room_error

// The "event" report {"op":"event","code","sender","data"} in the form a CBOR encoder with
// ascending keys gives it, around `data_cbor` (an encoded table or null) copied as it is.
std::vector<uint8_t> EncodeEventReport(uint8_t code, int sender, std::span<const uint8_t> data_cbor);

// The "pong" report {"op":"pong","id","t","time"} in the form a CBOR encoder with ascending keys
// gives it.
std::vector<uint8_t> EncodePongReport(uint32_t id, int64_t client_time, int32_t server_time);

}  // namespace pondra::wire
