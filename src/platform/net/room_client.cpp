#include "room_client.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "value_codec.h"
#include "websocket_connection.h"
#include "wire/cbor_guard.h"

namespace pondra::net {

using nlohmann::json;

namespace {

using wire::kProtocolVersion;
namespace room_key = wire::room_key;
namespace room_op = wire::room_op;

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename T>
T Get(const json& m, const char* key, T fallback) {
  const auto it = m.find(key);
  if (it == m.end()) return fallback;
  if constexpr (std::is_same_v<T, std::string>) {
    return it->is_string() ? it->get<std::string>() : fallback;
  } else if constexpr (std::is_same_v<T, bool>) {
    return it->is_boolean() ? it->get<bool>() : fallback;
  } else {
    return it->is_number() ? it->get<T>() : fallback;
  }
}

MemberInfo ReadMember(const json& m) {
  MemberInfo member;
  member.actor = Get<int>(m, room_key::kActor, 0);
  member.user_id = Get<std::string>(m, room_key::kUser, "");
  member.nickname = Get<std::string>(m, room_key::kNick, "");
  member.inactive = Get<bool>(m, room_key::kInactive, false);
  if (const auto it = m.find(room_key::kProps); it != m.end()) member.properties = ToTable(*it);
  return member;
}

// Null is the wire's way to delete a key: {a: 1, b: 2} merged with {b: null, c: 3} leaves {a: 1,
// c: 3}. Keys not named in `changes` stay as they are.
void Merge(Table& table, const Table& changes) {
  for (const auto& [key, value] : changes) {
    if (IsNull(value)) {
      table.erase(key);
    } else {
      table[key] = value;
    }
  }
}

}  // namespace

const char* ClientStateName(ClientState state) {
  switch (state) {
    case ClientState::Disconnected: return "Disconnected";
    case ClientState::Connecting: return "Connecting";
    case ClientState::ConnectedToMaster: return "ConnectedToMaster";
    case ClientState::Joining: return "Joining";
    case ClientState::Joined: return "Joined";
    case ClientState::Leaving: return "Leaving";
    case ClientState::Disconnecting: return "Disconnecting";
  }
  return "?";
}

struct RoomClient::Impl {
  explicit Impl(NetLoop& l) : loop(l) {}

  // Calls the listener, containing any exception it throws so one faulty handler cannot
  // break the connection or the rest of the batch.
  template <typename F>
  void Tell(F&& call) {
    if (!listener) return;
    try {
      call(*listener);
    } catch (const std::exception& e) {
      spdlog::error("room listener failed: {}", e.what());
    }
  }

  bool Send(json message) {
    if (!ws) return false;
    message[room_key::kId] = next_id++;
    ws->Send(json::to_cbor(message));
    ++frames_sent;
    return true;
  }

  void OnClosed(const std::string& reason) {
    // Must be read before the flags are cleared below. During a redirect `greeted` is false, yet
    // the listener has already been told it is connected, so losing the new node counts as a
    // disconnect and not as a failed connect.
    const bool was_connected = greeted || redirect.following;
    if (redirect.following) spdlog::warn("room service: the node {} cannot be reached: {}", current_url, reason);
    redirect = {};
    // Everything is reset before the listener is called, so inside its callback State() is already
    // Disconnected and CurrentRoom() null. The clock samples are kept, and ServerTimestamp goes on
    // counting.
    state = ClientState::Disconnected;
    greeted = false;
    room.reset();
    actor = 0;
    if (was_connected) {
      Tell([&](RoomListener& l) { l.OnDisconnected(reason); });
    } else {
      Tell([&](RoomListener& l) { l.OnConnectFailed(reason); });
    }
  }

  void OnFrame(std::span<const uint8_t> frame) {
    if (!wire::IsAcceptableCbor(frame, 8)) {
      spdlog::warn("room service sent a malformed frame ({} bytes)", frame.size());
      return;
    }
    const json message = json::from_cbor(frame.begin(), frame.end(), true, false);
    if (message.is_discarded() || !message.is_object()) return;
    if (Get<std::string>(message, room_key::kOp, "") == room_op::kBatch) {
      const auto it = message.find(room_key::kMsgs);
      if (it == message.end() || !it->is_array()) return;
      for (const auto& inner : *it) {
        if (inner.is_object() && redirect.to.empty()) Handle(inner);
      }
    } else {
      Handle(message);
    }
    if (!redirect.to.empty()) FollowRedirect();
  }

  // The room is on another node: say hello there and repeat the request, which that node
  // answers itself. The listener hears only the answer.
  void OnRedirect(const json& m) {
    const std::string to = Get<std::string>(m, room_key::kUrl, "");
    if (state != ClientState::Joining || !pending_request.is_object() || pending_request.value(room_key::kSentOn, false) ||
        to.empty()) {
      spdlog::warn("room service: a redirect to '{}' not followed", to);
      OnError(json{{room_key::kReq, Get<std::string>(m, room_key::kReq, "")},
                   {room_key::kCode, wire::room_error::kInvalidOperation},
                   {room_key::kMsg, "redirect not followed"}});
      return;
    }
    redirect.to = to;
  }

  void FollowRedirect() {
    current_url = std::move(redirect.to);
    redirect.to.clear();
    redirect.following = true;
    pending_request[room_key::kSentOn] = true;
    greeted = false;
    retiring = std::move(ws);  // its close finishes on its own; its reports are ignored
    retiring->Close();
    Open(current_url);
  }

  // `fresh`: the greeting of a new connection, taken as it is. Later samples never set the clock
  // back: round-trip jitter would otherwise make the room's clock run backwards by a millisecond.
  void SyncTime(const json& m, int64_t one_way_ms, bool fresh = false) {
    const auto it = m.find(room_key::kServerTime);
    if (it == m.end() || !it->is_number_integer()) return;
    const auto sample = static_cast<int32_t>(it->get<int64_t>() + one_way_ms);
    const int64_t now = SteadyMs();
    if (have_time && !fresh) {
      const auto current =
          static_cast<int32_t>(static_cast<uint32_t>(server_time_base) + static_cast<uint32_t>(now - local_time_base));
      if (static_cast<int32_t>(static_cast<uint32_t>(sample) - static_cast<uint32_t>(current)) < 0) return;
    }
    server_time_base = sample;
    local_time_base = now;
    have_time = true;
  }

  void Handle(const json& m) {
    const std::string op = Get<std::string>(m, room_key::kOp, "");
    if (op == room_op::kConnected) {
      greeted = true;
      state = ClientState::ConnectedToMaster;
      server_user = Get<std::string>(m, room_key::kUser, user);
      total_players = Get<int>(m, room_key::kPlayers, 0);
      SyncTime(m, 0, true);
      if (redirect.following) {
        state = ClientState::Joining;
        Send(pending_request);
      } else {
        Tell([](RoomListener& l) { l.OnConnectedToMaster(); });
      }
    } else if (op == room_op::kLobby) {
      if (!redirect.following) Tell([](RoomListener& l) { l.OnJoinedLobby(); });
    } else if (op == room_op::kRedirect) {
      OnRedirect(m);
    } else if (op == room_op::kJoined) {
      OnJoined(m);
    } else if (op == room_op::kLeft) {
      room.reset();
      actor = 0;
      state = ClientState::ConnectedToMaster;
      Tell([](RoomListener& l) { l.OnLeftRoom(); });
    } else if (op == room_op::kError) {
      OnError(m);
    } else if (op == room_op::kEvent) {
      const auto code = static_cast<uint8_t>(Get<int>(m, room_key::kCode, 0));
      const int sender = Get<int>(m, room_key::kSender, 0);
      const auto it = m.find(room_key::kData);
      const Table data = it == m.end() ? Table{} : ToTable(*it);
      Tell([&](RoomListener& l) { l.OnEvent(code, data, sender); });
    } else if (op == room_op::kProps) {
      OnProperties(m);
    } else if (room) {
      OnMemberReport(op, m);
    }
    if (op == room_op::kPong) {
      const int64_t rtt = SteadyMs() - Get<int64_t>(m, room_key::kTime, 0);
      last_rtt = static_cast<int>(rtt);
      ++pongs;
      SyncTime(m, rtt / 2);
      Tell([&](RoomListener& l) { l.OnPong(last_rtt); });
    } else if (op == room_op::kStats) {
      total_players = Get<int>(m, room_key::kPlayers, total_players);
      SyncTime(m, last_rtt > 0 ? last_rtt / 2 : 0);
      const int players = total_players;
      Tell([&](RoomListener& l) { l.OnStats(players); });
    }
  }

  void OnJoined(const json& m) {
    redirect = {};
    RoomInfo info;
    const json& r = m.contains(room_key::kRoom) ? m[room_key::kRoom] : json::object();
    info.name = Get<std::string>(r, room_key::kName, "");
    info.options.max_players = Get<int>(r, room_key::kMax, 0);
    info.options.visible = Get<bool>(r, room_key::kVisible, true);
    info.options.open = Get<bool>(r, room_key::kOpen, true);
    info.options.player_ttl_ms = Get<int>(r, room_key::kPlayerTtl, 0);
    info.options.empty_room_ttl_ms = Get<int>(r, room_key::kEmptyTtl, 0);
    if (const auto it = r.find(room_key::kProps); it != r.end()) info.properties = ToTable(*it);
    info.master_actor = Get<int>(m, room_key::kMaster, 0);
    if (const auto it = m.find(room_key::kMembers); it != m.end() && it->is_array()) {
      for (const auto& item : *it) {
        MemberInfo member = ReadMember(item);
        info.members[member.actor] = std::move(member);
      }
    }
    room = std::move(info);
    actor = Get<int>(m, room_key::kActor, 0);
    state = ClientState::Joined;
    Tell([](RoomListener& l) { l.OnJoinedRoom(); });
  }

  void OnError(const json& m) {
    const std::string req = Get<std::string>(m, room_key::kReq, "");
    const int code = Get<int>(m, room_key::kCode, 0);
    const std::string message = Get<std::string>(m, room_key::kMsg, "");
    if (req != room_op::kHello) redirect.following = false;  // the repeated request's answer: on this node from now on
    if (state == ClientState::Joining && (req == room_op::kJoinRandom || req == room_op::kCreate || req == room_op::kJoin)) {
      state = ClientState::ConnectedToMaster;
    } else if (state == ClientState::Leaving && req == room_op::kLeave) {
      state = ClientState::ConnectedToMaster;
    }
    if (req == room_op::kJoinRandom) {
      Tell([&](RoomListener& l) { l.OnJoinRandomFailed(code, message); });
    } else if (req == room_op::kCreate) {
      Tell([&](RoomListener& l) { l.OnCreateRoomFailed(code, message); });
    } else if (req == room_op::kJoin) {
      Tell([&](RoomListener& l) { l.OnJoinRoomFailed(code, message); });
    } else {
      Tell([&](RoomListener& l) { l.OnError(req, code, message); });
    }
    if (req == room_op::kHello && !greeted && ws) ws->Close();  // e.g. a stale token: reported as a failed connect
  }

  void OnProperties(const json& m) {
    if (!room) return;
    const int target = Get<int>(m, room_key::kActor, 0);
    const auto it = m.find(room_key::kProps);
    const Table changed = it == m.end() ? Table{} : ToTable(*it);
    if (target == 0) {
      Merge(room->properties, changed);
      Tell([&](RoomListener& l) { l.OnRoomPropertiesChanged(changed); });
    } else {
      if (auto member = room->members.find(target); member != room->members.end()) {
        Merge(member->second.properties, changed);
      }
      Tell([&](RoomListener& l) { l.OnPlayerPropertiesChanged(target, changed); });
    }
  }

  void OnMemberReport(const std::string& op, const json& m) {
    if (op == room_op::kMemberJoined) {
      if (const auto it = m.find(room_key::kMember); it != m.end()) {
        MemberInfo member = ReadMember(*it);
        const int who = member.actor;
        room->members[who] = std::move(member);
        const MemberInfo copy = room->members[who];
        Tell([&](RoomListener& l) { l.OnPlayerEntered(copy); });
      }
    } else if (op == room_op::kMemberLeft) {
      const auto it = room->members.find(Get<int>(m, room_key::kActor, 0));
      if (it == room->members.end()) return;
      const MemberInfo gone = std::move(it->second);
      room->members.erase(it);
      Tell([&](RoomListener& l) { l.OnPlayerLeft(gone); });
    } else if (op == room_op::kMemberActive) {
      const auto it = room->members.find(Get<int>(m, room_key::kActor, 0));
      if (it == room->members.end()) return;
      it->second.inactive = Get<bool>(m, room_key::kInactive, false);
      const MemberInfo copy = it->second;
      Tell([&](RoomListener& l) { l.OnPlayerActivityChanged(copy); });
    } else if (op == room_op::kMaster) {
      room->master_actor = Get<int>(m, room_key::kActor, 0);
      const int master = room->master_actor;
      Tell([&](RoomListener& l) { l.OnMasterClientSwitched(master); });
    } else if (op == room_op::kNick) {
      const auto it = room->members.find(Get<int>(m, room_key::kActor, 0));
      if (it != room->members.end()) it->second.nickname = Get<std::string>(m, room_key::kName, "");
    }
  }

  // Join, create and random join remember their request, to repeat it where a redirect says.
  bool SendJoinRequest(json request) {
    // Refuses while not greeted, while another join is waiting, and while in a room.
    if (!Ready()) return false;
    // Set before sending, so a second join is refused at once. The request is remembered without
    // an id; each sending stamps a new one.
    state = ClientState::Joining;
    pending_request = request;
    return Send(std::move(request));
  }

  void Open(const std::string& to) {
    WebSocketConnection::Handlers handlers;
    Impl* self = this;
    const uint64_t generation = ++connection_generation;
    handlers.on_open = [self, generation] {
      if (generation != self->connection_generation) return;
      // The service takes the user id from the token; without one it names the connection itself.
      json hello = {{room_key::kOp, room_op::kHello}, {room_key::kProtocol, kProtocolVersion}, {room_key::kGame, self->game}};
      if (!self->token.empty()) hello[room_key::kToken] = self->token;
      if (!self->nick.empty()) hello[room_key::kNick] = self->nick;
      self->Send(std::move(hello));
    };
    handlers.on_message = [self, generation](std::span<const uint8_t> frame) {
      if (generation == self->connection_generation) self->OnFrame(frame);
    };
    handlers.on_closed = [self, generation](const std::string& reason) {
      if (generation == self->connection_generation) self->OnClosed(reason);
    };
    // A previous connection (already closed) is dropped here, outside its own handlers.
    ws = std::make_unique<WebSocketConnection>(loop, std::move(handlers));
    ws->Open(to);
  }

  bool Ready() const { return greeted && state == ClientState::ConnectedToMaster; }
  // Both tests matter: after LeaveRoom the room copy stays until the service confirms, but the
  // Leaving state already blocks further room requests.
  bool Joined() const { return state == ClientState::Joined && room.has_value(); }

  // Not owned, and used again whenever a new connection is made, so the loop must outlive this
  // object.
  NetLoop& loop;
  // Not owned; it must stay alive until it is replaced or set to null. While it is null, reports
  // are dropped but the state is still updated.
  RoomListener* listener = nullptr;
  std::unique_ptr<WebSocketConnection> ws;
  std::unique_ptr<WebSocketConnection> retiring;  // the node a redirect left, closing
  uint64_t connection_generation = 0;             // reports of older connections are ignored
  std::string current_url;                        // the node connected to; `url` is where Connect went
  json pending_request;                           // the last join, create or random join
  struct Redirect {
    std::string to;          // set by a redirect report, followed once its frame is handled
    bool following = false;  // connecting to, or repeating the request on, the node it named
  } redirect;
  ClientState state = ClientState::Disconnected;
  bool greeted = false;
  // `user` is the id given to Connect, `server_user` the one the greeting returned, falling back
  // to `user`.
  std::string url, game, user, nick, server_user, token;
  // Holds a value from the join's answer until the room is left or the connection closes.
  std::optional<RoomInfo> room;
  int actor = 0;
  uint32_t next_id = 1;
  // Server time at the moment the local clock read local_time_base. The pair is only meaningful
  // together and once have_time is set.
  int32_t server_time_base = 0;
  int64_t local_time_base = 0;
  bool have_time = false;
  int total_players = 0;
  int last_rtt = -1;
  uint64_t frames_sent = 0;
  uint64_t pongs = 0;
};

RoomClient::RoomClient(NetLoop& loop) : impl_(std::make_unique<Impl>(loop)) {}
RoomClient::~RoomClient() = default;

void RoomClient::SetListener(RoomListener* listener) { impl_->listener = listener; }

// Takes effect with the next hello, also one sent after a redirect; a greeted connection keeps the
// identity it has.
void RoomClient::SetToken(std::string token) { impl_->token = std::move(token); }

bool RoomClient::Connect(const std::string& url, const std::string& game_version, const std::string& user_id,
                         const std::string& nickname) {
  Impl& s = *impl_;
  // A session still closing is refused too; callers have to wait for the close to be reported.
  // True only means that the attempt has begun.
  if (s.state != ClientState::Disconnected) return false;
  s.url = url;
  s.game = game_version;
  s.user = user_id;
  s.nick = nickname;
  s.state = ClientState::Connecting;
  s.current_url = url;
  s.redirect = {};
  s.retiring.reset();
  s.Open(url);
  return true;
}

// Goes back to the address given to Connect, not to a node a redirect led to, and uses the latest
// nickname. The arguments refer to the same strings Connect assigns, which is harmless as
// self-assignment keeps their value.
bool RoomClient::Reconnect() {
  if (impl_->url.empty()) return false;
  return Connect(impl_->url, impl_->game, impl_->user, impl_->nick);
}

// Only starts the close. OnClosed completes it, setting Disconnected and telling the listener.
void RoomClient::Disconnect() {
  Impl& s = *impl_;
  if (!s.ws || s.state == ClientState::Disconnected) return;
  s.state = ClientState::Disconnecting;
  s.ws->Close();
}

bool RoomClient::JoinRandomRoom(int max_players) {
  return impl_->SendJoinRequest({{room_key::kOp, room_op::kJoinRandom}, {room_key::kMax, max_players}});
}

bool RoomClient::JoinOrCreateRandomRoom(const RoomOptions& options) {
  return impl_->SendJoinRequest({{room_key::kOp, room_op::kJoinRandom},
                                 {room_key::kMax, options.max_players},
                                 {room_key::kCreate, true},
                                 {room_key::kPlayerTtl, options.player_ttl_ms},
                                 {room_key::kEmptyTtl, options.empty_room_ttl_ms}});
}

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options) {
  return impl_->SendJoinRequest({{room_key::kOp, room_op::kCreate},
                                 {room_key::kName, name},
                                 {room_key::kMax, options.max_players},
                                 {room_key::kVisible, options.visible},
                                 {room_key::kOpen, options.open},
                                 {room_key::kPlayerTtl, options.player_ttl_ms},
                                 {room_key::kEmptyTtl, options.empty_room_ttl_ms}});
}

bool RoomClient::JoinRoom(const std::string& name) {
  return impl_->SendJoinRequest({{room_key::kOp, room_op::kJoin}, {room_key::kName, name}});
}

bool RoomClient::RejoinRoom(const std::string& name) {
  return impl_->SendJoinRequest({{room_key::kOp, room_op::kJoin}, {room_key::kName, name}, {room_key::kRejoin, true}});
}

bool RoomClient::LeaveRoom(bool become_inactive) {
  if (!impl_->Joined()) return false;
  impl_->state = ClientState::Leaving;
  return impl_->Send({{room_key::kOp, room_op::kLeave}, {room_key::kInactive, become_inactive}});
}

bool RoomClient::RaiseEvent(uint8_t code, const Table& data, bool cache) {
  if (!impl_->Joined()) return false;
  return impl_->Send(
      {{room_key::kOp, room_op::kEvent}, {room_key::kCode, code}, {room_key::kData, FromTable(data)}, {room_key::kCache, cache}});
}

bool RoomClient::RaiseEventWithoutTable(uint8_t code, bool cache) {
  if (!impl_->Joined()) return false;
  return impl_->Send(
      {{room_key::kOp, room_op::kEvent}, {room_key::kCode, code}, {room_key::kData, nullptr}, {room_key::kCache, cache}});
}

bool RoomClient::SetRoomProperties(const Table& changes) {
  if (!impl_->Joined()) return false;
  return impl_->Send({{room_key::kOp, room_op::kProps}, {room_key::kActor, 0}, {room_key::kProps, FromTable(changes)}});
}

bool RoomClient::SetLocalPlayerProperties(const Table& changes) {
  if (!impl_->Joined()) return false;
  return impl_->Send(
      {{room_key::kOp, room_op::kProps}, {room_key::kActor, impl_->actor}, {room_key::kProps, FromTable(changes)}});
}

bool RoomClient::SetNickname(const std::string& nickname) {
  impl_->nick = nickname;
  if (impl_->Joined()) {
    if (auto it = impl_->room->members.find(impl_->actor); it != impl_->room->members.end()) it->second.nickname = nickname;
  }
  if (!impl_->greeted) return false;  // sent with the next hello
  return impl_->Send({{room_key::kOp, room_op::kNick}, {room_key::kName, nickname}});
}

bool RoomClient::Ping() {
  if (!impl_->greeted) return false;
  return impl_->Send({{room_key::kOp, room_op::kPing}, {room_key::kTime, SteadyMs()}});
}

bool RoomClient::RequestStats() {
  if (!impl_->greeted) return false;
  return impl_->Send({{room_key::kOp, room_op::kStats}});
}

ClientState RoomClient::State() const { return impl_->state; }
// Stays true while a redirect is followed, when `greeted` is false for a while.
bool RoomClient::IsConnected() const { return impl_->greeted || impl_->redirect.following; }
bool RoomClient::InRoom() const { return impl_->Joined(); }
// Points into the live copy, which goes away when the room is left or the connection closes, so it
// should not be kept across polls.
const RoomInfo* RoomClient::CurrentRoom() const { return impl_->room ? &*impl_->room : nullptr; }
int RoomClient::LocalActor() const { return impl_->actor; }
// The test against 0 keeps a missing actor and a missing master, both 0, from matching.
bool RoomClient::IsMasterClient() const { return impl_->room && impl_->room->master_actor == impl_->actor && impl_->actor != 0; }
const MemberInfo* RoomClient::Member(int actor) const {
  if (!impl_->room) return nullptr;
  const auto it = impl_->room->members.find(actor);
  return it == impl_->room->members.end() ? nullptr : &it->second;
}
const std::string& RoomClient::UserId() const { return impl_->server_user; }
const std::string& RoomClient::Nickname() const { return impl_->nick; }
// Gives 0 before the first sample. The sum is done unsigned because signed overflow is undefined:
// base 2147483647 plus 10 ms becomes -2147483639. Compare two timestamps by their wrapped
// difference, not with a plain less-than.
int32_t RoomClient::ServerTimestamp() const {
  if (!impl_->have_time) return 0;
  const auto elapsed = static_cast<uint32_t>(SteadyMs() - impl_->local_time_base);
  return static_cast<int32_t>(static_cast<uint32_t>(impl_->server_time_base) + elapsed);
}
int RoomClient::TotalPlayers() const { return impl_->total_players; }
int RoomClient::LastRoundTripMs() const { return impl_->last_rtt; }
uint64_t RoomClient::FramesSent() const { return impl_->frames_sent; }
uint64_t RoomClient::PongsReceived() const { return impl_->pongs; }

}  // namespace pondra::net
