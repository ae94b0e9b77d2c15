#pragma once
// Client of the room service (docs/room-protocol.md): connect, lobby, random/named rooms,
// re-join, events with cache, room and player properties, master client, server time and
// player count. Runs on a NetLoop; every listener call happens inside a NetLoop poll. The
// client keeps its own model of the current room, readable at any time. A room on another node
// of the service is reached by following the service's redirect, which the listener never sees.
// No Boost here.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net_loop.h"
#include "net_value.h"
#include "wire/room_protocol.h"

namespace pondra::net {

enum class ClientState { Disconnected, Connecting, ConnectedToMaster, Joining, Joined, Leaving, Disconnecting };
const char* ClientStateName(ClientState state);

struct MemberInfo {
  int actor = 0;
  std::string user_id;
  std::string nickname;
  bool inactive = false;
  Table properties;
};

using wire::RoomOptions;  // -1 as player_ttl_ms: the seat is kept while the room lives

struct RoomInfo {
  std::string name;
  RoomOptions options;
  Table properties;
  std::map<int, MemberInfo> members;  // inactive members stay until the server removes them
  int master_actor = 0;
};

// Every report of the service. Override what you need; all run on the polling thread.
class RoomListener {
 public:
  virtual ~RoomListener() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnJoinedLobby() {}
  virtual void OnConnectFailed(const std::string& /*reason*/) {}
  virtual void OnDisconnected(const std::string& /*reason*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEntered(const MemberInfo& /*member*/) {}
  virtual void OnPlayerLeft(const MemberInfo& /*member*/) {}
  virtual void OnPlayerActivityChanged(const MemberInfo& /*member*/) {}  // see member.inactive
  virtual void OnMasterClientSwitched(int /*actor*/) {}
  virtual void OnEvent(uint8_t /*code*/, const Table& /*data*/, int /*sender_actor*/) {}
  virtual void OnRoomPropertiesChanged(const Table& /*changed*/) {}
  virtual void OnPlayerPropertiesChanged(int /*actor*/, const Table& /*changed*/) {}
  virtual void OnPong(int /*round_trip_ms*/) {}
  virtual void OnStats(int /*total_players*/) {}  // pushed every few seconds, or after RequestStats
  virtual void OnError(const std::string& /*operation*/, int /*code*/, const std::string& /*message*/) {}
};

namespace room_error {
inline constexpr int kInvalidOperation = -2;
inline constexpr int kBadToken = 32767;  // hello: the token is unknown, expired or revoked
inline constexpr int kNameTaken = 32766;
inline constexpr int kRoomFull = 32765;
inline constexpr int kRoomClosed = 32764;
inline constexpr int kNoRandomMatch = 32760;
inline constexpr int kRoomNotFound = 32758;
inline constexpr int kAlreadyInRoom = 32750;
inline constexpr int kNoSeatToRejoin = 32748;
inline constexpr int kUserAlreadyActive = 32746;
inline constexpr int kLimitReached = 32743;
inline constexpr int kDirectoryUnavailable = 32741;  // the nodes' room directory is away: this node's rooms only
}  // namespace room_error

class RoomClient {
 public:
  explicit RoomClient(NetLoop& loop);
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  void SetListener(RoomListener* listener);  // not owned; nullptr for none
  // The player's token from /auth/login or /auth/guest, sent with the next hello: the service
  // takes the user id from it, and only its owner re-takes a seat. Without one ("", before
  // login) the connection is anonymous: it sees the lobby and the player count and may play,
  // but under an id of its own that can never re-take a seat.
  void SetToken(std::string token);

  // Operations answer later through the listener; false when the client is not in a state
  // to send them (then nothing is sent and nothing will be reported).
  // `user_id` is what UserId() says until the service answers with the id it took from the
  // token (SetToken).
  bool Connect(const std::string& url, const std::string& game_version, const std::string& user_id,
               const std::string& nickname = "");
  bool Reconnect();  // with the last Connect's settings
  void Disconnect();
  bool JoinRandomRoom(int max_players);
  // A random join that, when no room matches, makes a visible room of `options.max_players` with
  // `options`' time-to-lives in the same step, so searches at the same moment meet. A server that
  // does not know the step answers as to JoinRandomRoom (OnJoinRandomFailed).
  bool JoinOrCreateRandomRoom(const RoomOptions& options);
  bool CreateRoom(const std::string& name, const RoomOptions& options);  // "" = the server names it
  bool JoinRoom(const std::string& name);
  bool RejoinRoom(const std::string& name);
  bool LeaveRoom(bool become_inactive = true);
  bool RaiseEvent(uint8_t code, const Table& data, bool cache);  // to the other members
  bool RaiseEventWithoutTable(uint8_t code, bool cache);         // data null
  bool SetRoomProperties(const Table& changes);                  // a null value removes a key
  bool SetLocalPlayerProperties(const Table& changes);
  bool SetNickname(const std::string& nickname);
  bool Ping();
  bool RequestStats();

  ClientState State() const;
  const char* StateName() const { return ClientStateName(State()); }
  bool IsConnected() const;  // connected to the service, in the lobby or in a room
  bool InRoom() const;
  const RoomInfo* CurrentRoom() const;  // nullptr outside a room
  int LocalActor() const;               // 0 outside a room
  bool IsMasterClient() const;
  const MemberInfo* Member(int actor) const;
  const std::string& UserId() const;  // as the service knows it
  const std::string& Nickname() const;
  int32_t ServerTimestamp() const;  // milliseconds; wraps, only differences matter
  int TotalPlayers() const;         // players connected with this game version
  int LastRoundTripMs() const;
  // Counters for callers that wait until what they sent has gone round (a fence of pings).
  uint64_t FramesSent() const;
  uint64_t PongsReceived() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondra::net
