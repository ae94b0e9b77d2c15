#include "rooms/room_service.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include <spdlog/spdlog.h>

#include "rooms/error_codes.h"

namespace pondra::server {

namespace room_key = wire::room_key;
namespace room_op = wire::room_op;

using nlohmann::json;

struct RoomService::Member {
  int actor = 0;
  std::string user;
  std::string nick;
  json props = json::object();
  std::size_t props_bytes = 0;  // of `props`, counted in the room's and in `share`
  AddressShareRef share;        // of the address the member first joined from
  bool active = true;
  Client* client = nullptr;  // while active
  int64_t remove_at = -1;    // for an inactive member: when its seat expires; -1 = never
};

struct RoomService::Room {
  std::mutex mutex;  // see the header for what it guards
  std::string game;
  std::string name;
  RoomOptions options;
  uint64_t seq = 0;
  json props = json::object();
  std::size_t room_props_bytes = 0;  // of `props`, counted in the creator's address share
  std::size_t props_bytes = 0;       // of `props` and every member's together
  AddressShareRef creator_share;     // taken at the room's first property
  std::map<int, Member> members;     // by actor number, so iteration is in join order
  std::size_t active_count = 0;
  int next_actor = 1;
  int master = 0;
  struct CachedEvent {
    int sender;
    Frame frame;
    AddressShareRef share;  // the sender's address, which the bytes are counted for
  };
  std::vector<CachedEvent> cache;
  std::size_t cache_bytes = 0;
  ClientId creator = 0;
  std::string creator_address;
  int64_t empty_since = -1;  // set while no member is active
  bool indexed = false;

  bool Full() const { return options.max_players > 0 && members.size() >= static_cast<std::size_t>(options.max_players); }
  // A random join lands only where someone waits: a room whose members all left is no match.
  bool Matchable() const { return options.visible && options.open && !Full() && active_count > 0; }
  Member* FindUser(const std::string& user) {
    for (auto& [actor, member] : members) {
      if (member.user == user) return &member;
    }
    return nullptr;
  }
};

struct RoomService::Client {
  ClientId id = 0;
  std::shared_ptr<ClientOutbox> outbox;
  std::string address;
  AddressShareRef share;
  bool greeted = false;
  int protocol = 0;
  std::string game;
  std::string user;
  std::string nick;
  // Set together with `actor` while the client holds an active seat, and null otherwise.
  // Disconnect detaches the client before freeing it, so no member is left pointing at a dead
  // entry.
  Room* room = nullptr;
  int actor = 0;
  // Lets LeaveStatsSlice remove the client without searching; it must follow the entry whenever
  // that entry moves.
  std::size_t stats_place = 0;  // where it is in its stats slice, once greeted
  // While its hello waits for a token looked up elsewhere: the frames (or, with a reason, the
  // rejected frames) that came meanwhile, in order.
  bool hello_pending = false;
  // Either a frame's bytes to handle later or, when `rejected` is set, the reason to report.
  // Keeping both in one list preserves their order.
  struct HeldFrame {
    std::vector<uint8_t> bytes;
    std::optional<std::string> rejected;
  };
  std::vector<HeldFrame> held;
  std::size_t held_bytes = 0;
  // Stays set once the limit is passed, so the close is asked for once and later frames are
  // dropped.
  bool held_too_many = false;
};

namespace {

// What a client may send while its hello waits for its token; more closes the connection.
constexpr std::size_t kMaxHeldFrames = 64;
// Counts frame bytes alone: with 65,000 held, a frame of 600 would make 65,600, above 65,536, and
// closes the connection.
constexpr std::size_t kMaxHeldBytes = 64 * 1024;

// Encodes once into an immutable shared buffer, so one broadcast can hand the same bytes to many
// outboxes.
Frame MakeFrame(const json& report) { return std::make_shared<const std::vector<uint8_t>>(EncodeReport(report)); }

json MemberJson(const json& member_props, int actor, const std::string& user, const std::string& nick, bool inactive) {
  return json{{room_key::kActor, actor},
              {room_key::kUser, user},
              {room_key::kNick, nick},
              {room_key::kInactive, inactive},
              {room_key::kProps, member_props}};
}

// `table` with `changes` merged in (null removes); nothing if it would hold more than
// `max_keys` keys.
std::optional<json> MergedTable(const json& table, const json& changes, std::size_t max_keys) {
  json merged = table;
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      merged.erase(key);
    } else {
      merged[key] = value;
    }
  }
  if (merged.size() > max_keys) return std::nullopt;
  return merged;
}

// How many bytes (PropertyEntryBytes) merging `changes` adds to `table`; negative when it frees some.
std::ptrdiff_t PropertyTableGrowth(const json& table, const json& changes) {
  std::ptrdiff_t growth = 0;
  for (const auto& [key, value] : changes.items()) {
    if (const auto old = table.find(key); old != table.end())
      growth -= static_cast<std::ptrdiff_t>(PropertyEntryBytes(key, *old));
    if (!value.is_null()) growth += static_cast<std::ptrdiff_t>(PropertyEntryBytes(key, value));
  }
  return growth;
}

}  // namespace

RoomService::RoomService(const RoomLimits& limits, ServerMetrics& metrics)
    : limits_(limits),
      metrics_(metrics),
      cache_budget_(limits.max_cached_bytes_total, limits.max_cached_bytes_per_address),
      property_budget_(limits.max_property_bytes_total, limits.max_property_bytes_per_address) {
  decode_limits_.max_table_entries = limits.max_table_entries;
  decode_limits_.max_string_bytes = limits.max_frame_bytes;
}

RoomService::~RoomService() = default;

void RoomService::Open(ClientId client, std::shared_ptr<ClientOutbox> outbox, std::string address) {
  auto entry = std::make_unique<Client>();
  entry->id = client;
  entry->outbox = std::move(outbox);
  entry->address = std::move(address);
  entry->share = address_shares_.Of(entry->address);
  ClientShard& shard = client_shards_[client % kClientShards];
  std::lock_guard lock(shard.mutex);
  shard.clients[client] = std::move(entry);
}

RoomService::Client* RoomService::FindClient(ClientId id) {
  // The entry stays valid after the shard's lock is dropped: only the client's own Disconnect
  // (never concurrent with its other calls) and ReleaseAll remove it.
  ClientShard& shard = client_shards_[id % kClientShards];
  std::lock_guard lock(shard.mutex);
  const auto it = shard.clients.find(id);
  return it == shard.clients.end() ? nullptr : it->second.get();
}

void RoomService::HandleFrame(ClientId client_id, std::span<const uint8_t> frame, int64_t now_ms) {
  Client* found = FindClient(client_id);
  if (!found) return;
  Client& client = *found;
  if (client.greeted) {
    // The common case: an event relayed as the bytes it came in.
    if (const auto event = ParseCanonicalEvent(frame, decode_limits_)) {
      OnEvent(client, event->id, event->code, event->cache, event->data);
      return;
    }
    // Clock pings, answered without building a table.
    if (const auto ping = ParseCanonicalPing(frame)) {
      SendTo(client,
             std::make_shared<const std::vector<uint8_t>>(EncodePongReport(ping->id, ping->client_time, ServerTime(now_ms))));
      return;
    }
  } else if (client.hello_pending) {
    Hold(client, frame, nullptr);
    return;
  }
  DecodeResult decoded = DecodeRequest(frame, decode_limits_);
  if (!decoded.request) {
    Bump(metrics_.protocol_errors);
    SendError(client, decoded.error.id, decoded.error.op, error_code::kInvalidOperation, decoded.error.message);
    return;
  }
  Dispatch(client, *decoded.request, now_ms);
}

// Reports a frame refused before decoding. While a hello is pending the refusal is queued as well,
// so the client gets its answers in the order it sent the frames.
void RoomService::RejectFrame(ClientId client_id, const std::string& why) {
  Client* client = FindClient(client_id);
  if (!client) return;
  if (client->hello_pending) {
    Hold(*client, {}, &why);
    return;
  }
  Bump(metrics_.protocol_errors);
  SendError(*client, 0, "", error_code::kInvalidOperation, why);
}

void RoomService::Hold(Client& client, std::span<const uint8_t> frame, const std::string* rejected) {
  if (client.held_too_many) return;
  if (client.held.size() >= kMaxHeldFrames || client.held_bytes + frame.size() > kMaxHeldBytes) {
    client.held_too_many = true;
    client.outbox->Close(1008, "too many messages before the hello was answered");
    return;
  }
  client.held_bytes += frame.size();
  client.held.push_back(
      {std::vector<uint8_t>(frame.begin(), frame.end()), rejected ? std::optional<std::string>(*rejected) : std::nullopt});
}

void RoomService::Dispatch(Client& client, Request& request, int64_t now_ms) {
  if (auto* hello = std::get_if<HelloRequest>(&request.body)) {
    Greet(client, request, *hello, now_ms);
    return;
  }
  if (!client.greeted) {
    SendError(client, request.id, request.op, error_code::kInvalidOperation, "hello first");
    return;
  }
  std::visit(
      [&](auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, JoinRandomRequest>) {
          RandomJoin(client, request, body);
        } else if constexpr (std::is_same_v<T, CreateRoomRequest>) {
          if (directory_ && CreateAnsweredElsewhere(client, request, body)) return;
          std::lock_guard lock(mutex_);
          OnCreate(client, request, body);
        } else if constexpr (std::is_same_v<T, JoinRoomRequest>) {
          if (directory_ && JoinAnsweredElsewhere(client, request, body)) return;
          std::lock_guard lock(mutex_);
          OnJoin(client, request, body);
        } else if constexpr (std::is_same_v<T, LeaveRequest>) {
          std::lock_guard lock(mutex_);
          OnLeave(client, request, body, now_ms);
        } else if constexpr (std::is_same_v<T, RaiseEventRequest>) {
          OnEvent(client, request.id, body.code, body.cache, json::to_cbor(body.data));
        } else if constexpr (std::is_same_v<T, SetPropertiesRequest>) {
          OnProperties(client, request, body);
        } else if constexpr (std::is_same_v<T, NicknameRequest>) {
          std::lock_guard lock(mutex_);
          OnNickname(client, body);
        } else if constexpr (std::is_same_v<T, PingRequest>) {
          SendTo(client, MakeFrame(json{{room_key::kOp, room_op::kPong},
                                        {room_key::kId, request.id},
                                        {room_key::kTime, body.client_time},
                                        {room_key::kServerTime, ServerTime(now_ms)}}));
        } else if constexpr (std::is_same_v<T, StatsRequest>) {
          std::lock_guard lock(mutex_);
          SendTo(client, PlayersCountFrame(client.game, now_ms, request.id));
        }
      },
      request.body);
}

// The token is looked up before the service lock: it may read the identity database, which
// happens off the client's thread when slow lookups are set. A hello refused before its token
// matters (greeted already, a bad version) is answered without a lookup.
void RoomService::Greet(Client& client, const Request& request, const HelloRequest& hello, int64_t now_ms) {
  const bool refused_anyway = client.greeted || hello.protocol < kOldestProtocolVersion || hello.protocol > kProtocolVersion ||
                              hello.game_version.empty();
  std::optional<std::string> token_owner;
  if (!refused_anyway && hello.protocol >= 2 && !hello.token.empty() && authenticator_) {
    if (cached_authenticator_) token_owner = cached_authenticator_(hello.token);
    if (!token_owner && offload_ && client.outbox->HasOwnThread()) {
      AnswerHelloLater(client, request);
      return;
    }
    if (!token_owner) token_owner = authenticator_(hello.token);
  }
  std::lock_guard lock(mutex_);
  OnHello(client, request, hello, token_owner, now_ms);
}

void RoomService::AnswerHelloLater(Client& client, const Request& request) {
  client.hello_pending = true;
  // The job touches no client entry, which may be gone by its end (the connection closed): the
  // answer looks the client up by id, on its own thread.
  offload_([this, id = client.id, outbox = client.outbox, request] {
    std::optional<std::string> token_owner = authenticator_(std::get<HelloRequest>(request.body).token);
    outbox->RunOnOwnThread([this, id, request, token_owner](int64_t now_ms) { AnswerHello(id, request, token_owner, now_ms); });
  });
}

// Finishes a delayed hello on the client's own thread, then replays the held frames through the
// usual entry points.
void RoomService::AnswerHello(ClientId id, const Request& request, const std::optional<std::string>& token_owner,
                              int64_t now_ms) {
  Client* client = FindClient(id);
  if (!client || !client->hello_pending) return;  // the connection ended meanwhile
  client->hello_pending = false;
  {
    std::lock_guard lock(mutex_);
    OnHello(*client, request, std::get<HelloRequest>(request.body), token_owner, now_ms);
  }
  // What came meanwhile, in order. A hello among it waits again, and the frames after it with it.
  std::vector<Client::HeldFrame> held;
  // The list is taken out before replay: a held hello can become pending again and make
  // HandleFrame append to client->held, which would break a loop running over that same list.
  held.swap(client->held);
  client->held_bytes = 0;
  for (const auto& frame : held) {
    if (frame.rejected) {
      RejectFrame(id, *frame.rejected);
    } else {
      HandleFrame(id, frame.bytes, now_ms);
    }
  }
}

void RoomService::OnHello(Client& client, const Request& request, const HelloRequest& hello,
                          const std::optional<std::string>& token_owner, int64_t now_ms) {
  if (client.greeted) {
    SendError(client, request.id, request.op, error_code::kInvalidOperation, "already greeted");
    return;
  }
  if (hello.protocol < kOldestProtocolVersion || hello.protocol > kProtocolVersion) {
    SendError(client, request.id, request.op, error_code::kInvalidOperation, "unsupported protocol version");
    client.outbox->Close(1002, "unsupported protocol version");
    return;
  }
  if (hello.game_version.empty()) {
    SendError(client, request.id, request.op, error_code::kInvalidOperation, "game version required");
    return;
  }
  const bool has_token = hello.protocol >= 2 && !hello.token.empty();
  if (has_token && !token_owner) {  // not greeted: the client may say hello again with a fresh token
    SendError(client, request.id, request.op, error_code::kBadToken, "the token is unknown, expired or revoked");
    return;
  }
  client.greeted = true;
  client.protocol = hello.protocol;
  client.game = hello.game_version;
  // The user id is the token's owner, never what the client says it is. Without a token the
  // id is the connection's own: '#' is in no record key, so no token's owner can ever share it
  // and nobody can take the seat it leaves behind.
  client.user = token_owner ? *token_owner : "anonymous#" + std::to_string(client.id);
  client.nick = hello.nickname;
  JoinStatsSlice(client);
  ++players_per_game_[client.game];
  json connected = {{room_key::kOp, room_op::kConnected},
                    {room_key::kId, request.id},
                    {room_key::kProtocol, hello.protocol},
                    {room_key::kUser, client.user},
                    {room_key::kServerTime, ServerTime(now_ms)},
                    {room_key::kPlayers, players_per_game_[client.game] + OtherNodesPlayers(client.game)},
                    {room_key::kRooms, rooms_.size()}};
  SendTo(client, MakeFrame(connected));
  SendTo(client, MakeFrame(json{{room_key::kOp, room_op::kLobby}}));
}

// This node's rooms first; then the directory's, where a search that may make its room offers it
// in the same step; then this node's again (another search here may have made one meanwhile),
// and the room made now if there is still none.
void RoomService::RandomJoin(Client& client, const Request& request, const JoinRandomRequest& join) {
  std::string offered;
  {
    std::lock_guard lock(mutex_);
    if (OnJoinRandom(client, request, join, false)) return;
    if (join.create) offered = UniqueRoomName(client.game, true);
  }
  if (RandomJoinAnsweredElsewhere(client, request, join, offered)) return;
  bool made = false;
  {
    std::lock_guard lock(mutex_);
    OnJoinRandom(client, request, join, true, offered);
    made = client.room && client.room->name == offered;
  }
  if (offered.empty()) return;
  if (made) {
    directory_->OfferMade(client.game, join.max_players, offered);
  } else {
    directory_->WithdrawOffer(client.game, join.max_players, offered);
  }
}

bool RoomService::OnJoinRandom(Client& client, const Request& request, const JoinRandomRequest& join, bool directory_asked,
                               const std::string& name) {
  if (client.room) {
    SendError(client, request.id, request.op, error_code::kAlreadyInRoom, "already in a room");
    return true;
  }
  if (Room* room = RandomMatch(client, join.max_players)) {
    AddMember(*room, client, request.id);
    return true;
  }
  if (directory_ && !join.sent_on && !directory_asked) return false;  // another node may have one
  if (join.create) {
    // Found and made under one hold of the service lock: a search that comes next finds this room.
    CreateRoomRequest create;
    if (!rooms_.contains({client.game, name})) create.name = name;  // else one of this node's making
    create.options = {join.max_players, true, true, join.player_ttl_ms, join.empty_room_ttl_ms};
    OnCreate(client, request, create);
    return true;
  }
  SendError(client, request.id, request.op, error_code::kNoRandomMatch, "no random match found");
  return true;
}

RoomService::Room* RoomService::RandomMatch(const Client& client, int max_players) {
  const auto it = matchable_.find({client.game, max_players});
  if (it == matchable_.end()) return nullptr;
  for (auto& [seq, room] : it->second) {
    if (!room->FindUser(client.user)) return room;  // never seat one user twice
  }
  return nullptr;
}

// Rooms open to a random join hold an inactive seat for a bounded time only, so that no creator
// leaves seats there that strangers wait on.
RoomOptions RoomService::BoundedOptions(RoomOptions options) const {
  const int cap = limits_.max_random_room_player_ttl_ms;
  if (options.visible && options.open && (options.player_ttl_ms < 0 || options.player_ttl_ms > cap)) {
    options.player_ttl_ms = cap;
  }
  return options;
}

// Why a room with these options may not be made by this client now; empty when it may. A room
// kept alive by its time-to-lives holds its cache after everyone left, so both the lives and
// the rooms one client or address keeps are bounded.
std::string RoomService::CreateRefusal(const Client& client, const RoomOptions& options) const {
  if (options.player_ttl_ms > limits_.max_player_ttl_ms) {
    return "player_ttl above the server's limit of " + std::to_string(limits_.max_player_ttl_ms) + " ms";
  }
  if (options.empty_room_ttl_ms > limits_.max_empty_room_ttl_ms) {
    return "empty_ttl above the server's limit of " + std::to_string(limits_.max_empty_room_ttl_ms) + " ms";
  }
  const auto count = [](const auto& map, const auto& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::size_t{0} : it->second;
  };
  // Counts rooms still alive, including ones the client has left. With a limit of 2, a client
  // whose count is 2 is refused until one of those rooms is destroyed.
  if (count(rooms_by_creator_, client.id) >= limits_.max_rooms_per_connection) {
    return "this connection keeps " + std::to_string(limits_.max_rooms_per_connection) + " rooms already";
  }
  if (!client.address.empty() && count(rooms_by_address_, client.address) >= limits_.max_rooms_per_address) {
    return "this address keeps " + std::to_string(limits_.max_rooms_per_address) + " rooms already";
  }
  return {};
}

void RoomService::OnCreate(Client& client, const Request& request, const CreateRoomRequest& create) {
  if (client.room) {
    SendError(client, request.id, request.op, error_code::kAlreadyInRoom, "already in a room");
    return;
  }
  if (const std::string refusal = CreateRefusal(client, create.options); !refusal.empty()) {
    SendError(client, request.id, request.op, error_code::kLimitReached, refusal);
    return;
  }
  const std::string name = create.name.empty() ? UniqueRoomName(client.game) : create.name;
  auto& slot = rooms_[{client.game, name}];
  if (slot) {
    SendError(client, request.id, request.op, error_code::kNameTaken, "a room of that name exists");
    return;
  }
  slot = std::make_unique<Room>();
  Room& room = *slot;
  room.game = client.game;
  room.name = name;
  room.options = BoundedOptions(create.options);
  room.seq = next_room_seq_++;
  room.creator = client.id;
  room.creator_address = client.address;
  ++rooms_by_creator_[client.id];
  if (!client.address.empty()) ++rooms_by_address_[client.address];
  AddMember(room, client, request.id);
  if (directory_) directory_->HostedRoomsChanged();
}

// Seats the client in a named room of its own game, or gives it back the inactive seat it already
// has there.
void RoomService::OnJoin(Client& client, const Request& request, const JoinRoomRequest& join) {
  if (client.room) {
    SendError(client, request.id, request.op, error_code::kAlreadyInRoom, "already in a room");
    return;
  }
  const auto it = rooms_.find({client.game, join.name});
  if (it == rooms_.end()) {
    SendError(client, request.id, request.op, error_code::kRoomNotFound, "room does not exist");
    return;
  }
  Room& room = *it->second;
  if (Member* member = room.FindUser(client.user)) {
    if (member->active) {
      SendError(client, request.id, request.op, error_code::kUserAlreadyActive, "user already active in the room");
    } else {
      Reactivate(room, *member, client, request.id);  // the seat is reserved: open and full do not matter
    }
    return;
  }
  // Reached when the user has no seat here, so a rejoin has nothing to return to and does not fall
  // back to a fresh join.
  if (join.rejoin) {
    SendError(client, request.id, request.op, error_code::kNoSeatToRejoin, "no inactive seat of this user");
  } else if (!room.options.open) {
    SendError(client, request.id, request.op, error_code::kRoomClosed, "room is closed");
  } else if (room.Full()) {
    SendError(client, request.id, request.op, error_code::kRoomFull, "room is full");
  } else {
    AddMember(room, client, request.id);
  }
}

void RoomService::OnLeave(Client& client, const Request& request, const LeaveRequest& leave, int64_t now_ms) {
  if (!client.room) {
    SendError(client, request.id, request.op, error_code::kInvalidOperation, "not in a room");
    return;
  }
  DetachClient(client, leave.become_inactive, now_ms);
  SendTo(client, MakeFrame(json{{room_key::kOp, room_op::kLeft}, {room_key::kId, request.id}}));
}

void RoomService::OnEvent(Client& client, uint32_t request_id, uint8_t code, bool cache, std::span<const uint8_t> data_cbor) {
  Bump(metrics_.events_in);
  // The sender is active in its room, so the room outlives this call: only the sender's own
  // calls can make it leave, and an empty room is the only kind destroyed.
  if (!client.room) {
    SendError(client, request_id, "event", error_code::kInvalidOperation, "not in a room");
    return;
  }
  Room& room = *client.room;
  std::lock_guard room_lock(room.mutex);
  const Frame frame = std::make_shared<const std::vector<uint8_t>>(EncodeEventReport(code, client.actor, data_cbor));
  // An event the cache cannot keep is relayed all the same: a full cache never stops a match.
  const bool keep = cache && KeepInCache(room, client, request_id, frame->size());
  Bump(metrics_.events_out, Broadcast(room, frame, client.actor));
  if (keep) room.cache.push_back({client.actor, frame, client.share});
}

// Counts the event's bytes in the room's cache, the sender's address share and the server's;
// where one is full, tells the sender that the event was not kept and returns false.
bool RoomService::KeepInCache(Room& room, Client& sender, uint32_t request_id, std::size_t bytes) {
  const char* why = "event cache of the room is full";
  if (room.cache.size() < limits_.max_cached_events_per_room && room.cache_bytes + bytes <= limits_.max_cached_bytes_per_room) {
    switch (cache_budget_.Take(sender.share->cached_bytes, bytes)) {
      case ByteBudget::Verdict::kTaken: room.cache_bytes += bytes; return true;
      case ByteBudget::Verdict::kAddressFull: why = "this address's part of the event caches is full"; break;
      case ByteBudget::Verdict::kServerFull:
        why = "the server's event caches are full";
        if (uint64_t held_back = 0; cache_full_log_.Allow(held_back)) {
          spdlog::warn(
              "event caches hold {} bytes, the server's limit: cached events are relayed but not kept, and "
              "rooms without active members close, oldest first ({} more not logged)",
              limits_.max_cached_bytes_total, held_back);
        }
        break;
    }
  }
  Bump(metrics_.events_not_cached);
  SendTo(sender, MakeFrame(json{{"op", "uncached"}, {"id", request_id}, {"code", error_code::kLimitReached}, {"msg", why}}));
  return false;
}

void RoomService::ReleaseCache(Room& room, int sender) {
  std::erase_if(room.cache, [&](const Room::CachedEvent& e) {
    if (sender != 0 && e.sender != sender) return false;
    room.cache_bytes -= e.frame->size();
    cache_budget_.Give(e.share->cached_bytes, e.frame->size());
    return true;
  });
}

void RoomService::OnProperties(Client& client, const Request& request, SetPropertiesRequest& set) {
  if (!client.room) {
    SendError(client, request.id, request.op, error_code::kInvalidOperation, "not in a room");
    return;
  }
  Room& room = *client.room;
  std::lock_guard room_lock(room.mutex);
  json* table = nullptr;
  std::size_t* table_bytes = nullptr;
  AddressShare* share = nullptr;  // whose part of the server's tables the table is counted in
  if (set.actor == 0) {
    table = &room.props;
    table_bytes = &room.room_props_bytes;
    if (!room.creator_share) room.creator_share = address_shares_.Of(room.creator_address);
    share = room.creator_share.get();
  } else if (set.actor == client.actor) {
    Member& member = room.members.at(client.actor);
    table = &member.props;
    table_bytes = &member.props_bytes;
    share = member.share.get();
  } else {
    SendError(client, request.id, request.op, error_code::kInvalidOperation, "only your own player's properties");
    return;
  }
  std::optional<json> merged = MergedTable(*table, set.properties, limits_.max_properties_per_table);
  if (!merged) {
    SendError(client, request.id, request.op, error_code::kLimitReached, "too many properties");
    return;
  }
  // Only growth is refused: a match that rewrites its keys goes on when every table is full.
  const std::ptrdiff_t growth = PropertyTableGrowth(*table, set.properties);
  if (growth > 0) {
    const auto more = static_cast<std::size_t>(growth);
    if (room.props_bytes + more > limits_.max_property_bytes_per_room) {
      SendError(client, request.id, request.op, error_code::kLimitReached,
                "the room's properties would pass " + std::to_string(limits_.max_property_bytes_per_room) + " bytes");
      return;
    }
    switch (property_budget_.Take(share->property_bytes, more)) {
      case ByteBudget::Verdict::kTaken: break;
      case ByteBudget::Verdict::kAddressFull:
        SendError(client, request.id, request.op, error_code::kLimitReached,
                  "this address's part of the property tables is full");
        return;
      case ByteBudget::Verdict::kServerFull:
        SendError(client, request.id, request.op, error_code::kLimitReached, "the server's property tables are full");
        return;
    }
  } else if (growth < 0) {
    property_budget_.Give(share->property_bytes, static_cast<std::size_t>(-growth));
  }
  const auto grow = [growth](std::size_t& bytes) {
    bytes = growth >= 0 ? bytes + static_cast<std::size_t>(growth) : bytes - static_cast<std::size_t>(-growth);
  };
  grow(room.props_bytes);
  grow(*table_bytes);
  *table = std::move(*merged);
  const Frame frame = MakeFrame(json{{room_key::kOp, room_op::kProps},
                                     {room_key::kId, request.id},
                                     {room_key::kActor, set.actor},
                                     {room_key::kBy, client.actor},
                                     {room_key::kProps, std::move(set.properties)}});
  Broadcast(room, frame, 0);  // the sender included
}

void RoomService::ReleaseProperties(Room& room, Member& member) {
  property_budget_.Give(member.share->property_bytes, member.props_bytes);
  room.props_bytes -= member.props_bytes;
  member.props_bytes = 0;
}

void RoomService::OnNickname(Client& client, const NicknameRequest& nick) {
  client.nick = nick.nickname;
  if (!client.room) return;
  Room& room = *client.room;
  std::lock_guard room_lock(room.mutex);
  room.members.at(client.actor).nick = nick.nickname;
  Broadcast(room,
            MakeFrame(json{{room_key::kOp, room_op::kNick}, {room_key::kActor, client.actor}, {room_key::kName, nick.nickname}}),
            client.actor);
}

void RoomService::AddMember(Room& room, Client& client, uint32_t request_id) {
  std::lock_guard room_lock(room.mutex);
  Member member;
  member.actor = room.next_actor++;
  member.user = client.user;
  member.nick = client.nick;
  member.client = &client;
  member.share = client.share;
  const int actor = member.actor;
  room.members.emplace(actor, std::move(member));
  ++room.active_count;
  room.empty_since = -1;
  if (room.master == 0) room.master = actor;
  client.room = &room;
  client.actor = actor;
  const Member& added = room.members.at(actor);
  SendJoined(room, added, client, request_id);
  Broadcast(room,
            MakeFrame(json{{room_key::kOp, room_op::kMemberJoined},
                           {room_key::kMember, MemberJson(added.props, actor, added.user, added.nick, false)}}),
            actor);
  Reindex(room);
  UpdateTimed(room);
}

void RoomService::Reactivate(Room& room, Member& member, Client& client, uint32_t request_id) {
  std::lock_guard room_lock(room.mutex);
  member.active = true;
  member.client = &client;
  member.remove_at = -1;
  if (!client.nick.empty()) member.nick = client.nick;
  ++room.active_count;
  room.empty_since = -1;
  client.room = &room;
  client.actor = member.actor;
  if (room.master == 0) room.master = member.actor;  // nobody else is active to be told
  SendJoined(room, member, client, request_id);
  Broadcast(
      room,
      MakeFrame(json{{room_key::kOp, room_op::kMemberActive}, {room_key::kActor, member.actor}, {room_key::kInactive, false}}),
      member.actor);
  Reindex(room);
  UpdateTimed(room);
}

void RoomService::SendJoined(Room& room, const Member& member, Client& client, uint32_t request_id) {
  json members = json::array();
  for (const auto& [actor, m] : room.members) members.push_back(MemberJson(m.props, actor, m.user, m.nick, !m.active));
  json room_info = {{room_key::kName, room.name},
                    {room_key::kMax, room.options.max_players},
                    {room_key::kVisible, room.options.visible},
                    {room_key::kOpen, room.options.open},
                    {room_key::kPlayerTtl, room.options.player_ttl_ms},
                    {room_key::kEmptyTtl, room.options.empty_room_ttl_ms},
                    {room_key::kProps, room.props}};
  SendTo(client, MakeFrame(json{{room_key::kOp, room_op::kJoined},
                                {room_key::kId, request_id},
                                {room_key::kRoom, std::move(room_info)},
                                {room_key::kActor, member.actor},
                                {room_key::kMaster, room.master},
                                {room_key::kMembers, std::move(members)}}));
  // Cached events follow the properties, in arrival order; the joiner's own are replayed too,
  // since a returning member has lost what it sent before.
  for (const auto& cached : room.cache) SendTo(client, cached.frame);
  client.outbox->JoinedRoom(room.seq);
}

// Takes a client out of its room, keeping the seat only if the client wants it and the room has a
// non-zero player_ttl. The service lock must be held.
void RoomService::DetachClient(Client& client, bool become_inactive, int64_t now_ms) {
  Room& room = *client.room;
  const int actor = client.actor;
  {
    std::lock_guard room_lock(room.mutex);
    client.room = nullptr;
    client.actor = 0;
    Member& member = room.members.at(actor);
    if (become_inactive && room.options.player_ttl_ms != 0) {
      Deactivate(room, member, now_ms);
    } else {
      RemoveMember(room, actor);
    }
  }
  AfterActiveCountDrop(room, now_ms);  // the member was active; may destroy the room
}

void RoomService::Deactivate(Room& room, Member& member, int64_t now_ms) {
  member.active = false;
  member.client = nullptr;
  member.remove_at = room.options.player_ttl_ms < 0 ? -1 : now_ms + room.options.player_ttl_ms;
  --room.active_count;
  Broadcast(
      room,
      MakeFrame(json{{room_key::kOp, room_op::kMemberActive}, {room_key::kActor, member.actor}, {room_key::kInactive, true}}),
      member.actor);
  if (room.master == member.actor) ReassignMaster(room);
  Reindex(room);
  UpdateTimed(room);
}

bool RoomService::RemoveMember(Room& room, int actor) {
  const auto it = room.members.find(actor);
  if (it == room.members.end()) return false;
  const bool was_active = it->second.active;
  ReleaseProperties(room, it->second);
  room.members.erase(it);
  if (was_active) --room.active_count;
  ReleaseCache(room, actor);
  Broadcast(room, MakeFrame(json{{room_key::kOp, room_op::kMemberLeft}, {room_key::kActor, actor}}), actor);
  if (room.master == actor) ReassignMaster(room);
  Reindex(room);
  UpdateTimed(room);
  return was_active;
}

void RoomService::AfterActiveCountDrop(Room& room, int64_t now_ms) {
  // Service lock held, room lock not: with no active member nobody else takes it.
  if (room.active_count > 0) return;
  room.empty_since = now_ms;
  // Without an empty-room lifetime the room ends at once, even if inactive members still hold
  // seats.
  if (room.options.empty_room_ttl_ms == 0) {
    DestroyRoom(room);  // invalidates `room`
    return;
  }
  UpdateTimed(room);
}

void RoomService::ReassignMaster(Room& room) {
  room.master = 0;
  for (const auto& [actor, member] : room.members) {
    if (member.active) {
      room.master = actor;
      break;
    }
  }
  if (room.master != 0) Broadcast(room, MakeFrame(json{{room_key::kOp, room_op::kMaster}, {room_key::kActor, room.master}}), 0);
}

void RoomService::DestroyRoom(Room& room) {
  room.options.visible = false;  // drops it from the random-join index
  Reindex(room);
  timed_.erase(&room);
  {
    std::lock_guard room_lock(room.mutex);
    ReleaseCache(room, 0);
    for (auto& [actor, member] : room.members) ReleaseProperties(room, member);
    if (room.creator_share) property_budget_.Give(room.creator_share->property_bytes, room.room_props_bytes);
  }
  const auto forget = [](auto& map, const auto& key) {
    const auto it = map.find(key);
    if (it != map.end() && --it->second == 0) map.erase(it);
  };
  forget(rooms_by_creator_, room.creator);
  if (!room.creator_address.empty()) forget(rooms_by_address_, room.creator_address);
  rooms_.erase({room.game, room.name});
  if (directory_) directory_->HostedRoomsChanged();
}

void RoomService::Reindex(Room& room) {
  const bool want = room.Matchable();
  if (want == room.indexed) return;
  const std::pair<std::string, int> key{room.game, room.options.max_players};
  if (want) {
    matchable_[key][room.seq] = &room;
  } else {
    auto it = matchable_.find(key);
    it->second.erase(room.seq);
    if (it->second.empty()) matchable_.erase(it);
  }
  room.indexed = want;
  if (directory_) directory_->HostedRoomsChanged();
}

// Keeps timed_ down to the rooms Tick has to look at: empty ones, and those with an inactive seat
// that has a deadline. It is worked out afresh from the members, so calling it again is harmless.
void RoomService::UpdateTimed(Room& room) {
  bool timed = room.active_count == 0;
  for (const auto& [actor, member] : room.members) timed = timed || (!member.active && member.remove_at >= 0);
  if (timed) {
    timed_.insert(&room);
  } else {
    timed_.erase(&room);
  }
}

// Ends a connection. The client is always detached as inactive, so its seat survives if the room's
// player_ttl allows it.
void RoomService::Disconnect(ClientId client_id, int64_t now_ms) {
  Client* found = FindClient(client_id);
  if (!found) return;
  Client& client = *found;
  {
    std::lock_guard lock(mutex_);
    if (client.room) DetachClient(client, true, now_ms);
    if (client.greeted) {
      auto count = players_per_game_.find(client.game);
      if (--count->second == 0) players_per_game_.erase(count);
      // Must come before the entry is erased, since the slice holds a plain pointer to it.
      LeaveStatsSlice(client);
    }
    // No member points at the client any more; PushStats holds this lock and the shard's.
    ClientShard& shard = client_shards_[client_id % kClientShards];
    std::lock_guard shard_lock(shard.mutex);
    shard.clients.erase(client_id);
  }
}

void RoomService::Tick(int64_t now_ms) {
  std::lock_guard lock(mutex_);
  const std::vector<Room*> due(timed_.begin(), timed_.end());
  for (Room* room : due) {
    {
      std::lock_guard room_lock(room->mutex);
      std::vector<int> expired;
      for (const auto& [actor, member] : room->members) {
        if (!member.active && member.remove_at >= 0 && member.remove_at <= now_ms) expired.push_back(actor);
      }
      for (const int actor : expired) RemoveMember(*room, actor);  // inactive: the active count stays
    }
    if (room->active_count == 0 && room->empty_since >= 0 && now_ms - room->empty_since >= room->options.empty_room_ttl_ms) {
      DestroyRoom(*room);
    }
  }
  CloseRoomsWithoutMembers();
}

// When the server's event caches or property tables refused something, rooms that nobody is
// playing in make room, oldest first (the earliest emptied), until an eighth of the limit is
// free: so bytes kept for rooms nobody is in never hold back the rooms in play.
void RoomService::CloseRoomsWithoutMembers() {
  const bool cache_full = cache_budget_.pressed(), props_full = property_budget_.pressed();
  if (!cache_full && !props_full) return;
  cache_budget_.ClearPressure();
  property_budget_.ClearPressure();
  std::vector<Room*> idle;
  for (Room* room : timed_) {
    if (room->active_count == 0) idle.push_back(room);
  }
  std::sort(idle.begin(), idle.end(),
            [](const Room* a, const Room* b) { return std::tie(a->empty_since, a->seq) < std::tie(b->empty_since, b->seq); });
  std::size_t closed = 0;
  for (Room* room : idle) {
    // Nobody is in the room, so nothing else touches it while the service lock is held.
    const bool free_cache = cache_full && cache_budget_.AboveLowWater();
    const bool free_props = props_full && property_budget_.AboveLowWater();
    if (!free_cache && !free_props) break;
    if ((free_cache && room->cache_bytes > 0) || (free_props && room->props_bytes > 0)) {
      DestroyRoom(*room);  // invalidates `room`
      ++closed;
      Bump(metrics_.rooms_closed_for_space);
    }
  }
  if (uint64_t held_back = 0; closed > 0 && rooms_closed_log_.Allow(held_back)) {
    spdlog::warn(
        "event caches or property tables full: closed {} rooms without active members ({} more such "
        "rounds not logged)",
        closed, held_back);
  }
}

// Sends player counts to one slice of the greeted clients per call, so the load is spread out.
// With 10 slices, client 23 is served by slice 3.
void RoomService::PushStats(int64_t now_ms, uint32_t slice, uint32_t slices) {
  std::lock_guard lock(mutex_);
  // Guards the modulo below against zero slices.
  slices = std::max(slices, 1u);
  if (stats_slices_.size() != slices) MakeStatsSlices(slices);
  std::map<std::string, Frame> per_game;
  for (Client* client : stats_slices_[slice % slices]) {
    // One frame is built per game and shared by its clients. Its id is 0, as it answers no
    // request.
    Frame& frame = per_game[client->game];
    if (!frame) frame = PlayersCountFrame(client->game, now_ms, 0);
    SendTo(*client, frame);
  }
}

void RoomService::JoinStatsSlice(Client& client) {
  if (stats_slices_.empty()) return;  // made with every greeted client at the first push
  auto& members = stats_slices_[client.id % stats_slices_.size()];
  client.stats_place = members.size();
  members.push_back(&client);
}

void RoomService::LeaveStatsSlice(Client& client) {
  if (stats_slices_.empty()) return;
  auto& members = stats_slices_[client.id % stats_slices_.size()];
  // The last client fills the gap, so order is not kept but removal takes constant time: when
  // place 1 of five leaves, the client at place 4 moves to 1. If the leaver is itself last, the
  // move changes nothing.
  Client* last = members.back();
  members[client.stats_place] = last;
  last->stats_place = client.stats_place;
  members.pop_back();
}

// Spreads the greeted clients again whenever the number of slices changes, which also renews their
// stats_place values.
void RoomService::MakeStatsSlices(uint32_t slices) {
  stats_slices_.assign(slices, {});
  for (ClientShard& shard : client_shards_) {
    std::lock_guard shard_lock(shard.mutex);
    for (auto& [id, client] : shard.clients) {
      if (client->greeted) JoinStatsSlice(*client);
    }
  }
}

RoomServiceCounts RoomService::Counts() const {
  std::lock_guard lock(mutex_);
  RoomServiceCounts counts;
  for (ClientShard& shard : client_shards_) {
    std::lock_guard shard_lock(shard.mutex);
    counts.clients += shard.clients.size();
  }
  counts.rooms = rooms_.size();
  for (const auto& [key, room] : rooms_) {
    std::lock_guard room_lock(room->mutex);
    counts.active_members += room->active_count;
    counts.inactive_members += room->members.size() - room->active_count;
    counts.cached_events += room->cache.size();
  }
  counts.cached_bytes = cache_budget_.total();
  counts.property_bytes = property_budget_.total();
  return counts;
}

// Drops clients, rooms and the indexes pointing at them in one go, without sending anything to
// anyone.
void RoomService::ReleaseAll() {
  std::lock_guard lock(mutex_);
  for (ClientShard& shard : client_shards_) {
    std::lock_guard shard_lock(shard.mutex);
    shard.clients.clear();
  }
  matchable_.clear();
  timed_.clear();
  rooms_.clear();
  players_per_game_.clear();
  stats_slices_.clear();
}

// Queues one shared frame for each active member except `except_actor` and returns how many got
// it. The room's lock must be held.
std::size_t RoomService::Broadcast(Room& room, const Frame& frame, int except_actor) {
  std::size_t sent = 0;
  for (auto& [actor, member] : room.members) {
    if (!member.active || actor == except_actor) continue;
    SendTo(*member.client, frame);
    ++sent;
  }
  return sent;
}

void RoomService::SendTo(Client& client, const Frame& frame) { client.outbox->Send(frame); }

void RoomService::SendError(Client& client, uint32_t id, const std::string& op, int code, const std::string& message) {
  SendTo(client, MakeFrame(json{{room_key::kOp, room_op::kError},
                                {room_key::kId, id},
                                {room_key::kReq, op},
                                {room_key::kCode, code},
                                {room_key::kMsg, message}}));
}

Frame RoomService::PlayersCountFrame(const std::string& game, int64_t now_ms, uint32_t id) {
  const auto it = players_per_game_.find(game);
  const std::size_t players = it == players_per_game_.end() ? 0 : it->second;
  return MakeFrame(json{{room_key::kOp, room_op::kStats},
                        {room_key::kId, id},
                        {room_key::kServerTime, ServerTime(now_ms)},
                        {room_key::kPlayers, players + OtherNodesPlayers(game)},
                        {room_key::kRooms, rooms_.size()}});
}

std::size_t RoomService::OtherNodesPlayers(const std::string& game) const {
  return directory_ ? directory_->OtherNodesPlayers(game) : 0;
}

std::string RoomService::UniqueRoomName(const std::string& game, bool reserve) {
  // Server-made names never look like the game's digit-only private-room names.
  // Among nodes the node's id keeps them apart.
  const std::string prefix = directory_ ? "room-" + directory_->NodeId() + "-" : "room-";
  for (uint64_t n = next_room_seq_;; ++n) {
    std::string name = prefix + std::to_string(n);
    if (rooms_.contains({game, name})) continue;
    if (reserve) next_room_seq_ = n + 1;  // held for a room made after a directory lookup
    return name;
  }
}

// ---------------------------------------------------------------- rooms of other nodes

HostedView RoomService::HostedRooms() const {
  std::lock_guard lock(mutex_);
  HostedView view;
  view.rooms.reserve(rooms_.size());
  // The fields read here change under the service lock alone or not at all, so the rooms' own
  // locks are not needed.
  for (const auto& [key, room] : rooms_) view.rooms.push_back({room->game, room->name, room->options.max_players, room->indexed});
  view.players.insert(players_per_game_.begin(), players_per_game_.end());
  return view;
}

// A phone of protocol 3 is sent on to the node that hosts the room and repeats its request
// there; an older one is answered as by a node alone. While the directory is away only this
// node's own rooms can be joined.
bool RoomService::SentOn(Client& client, const Request& request, const RoomLocation& where, bool may_redirect) {
  if (where.kind == RoomLocation::Kind::Unavailable) {
    SendError(client, request.id, request.op, error_code::kDirectoryUnavailable,
              "the room directory is unreachable: only rooms of this node can be joined now");
    return true;
  }
  if (where.kind != RoomLocation::Kind::Elsewhere || !may_redirect || client.protocol < kFirstRedirectVersion) return false;
  SendTo(client, MakeFrame(json{{room_key::kOp, room_op::kRedirect},
                                {room_key::kId, request.id},
                                {room_key::kReq, request.op},
                                {room_key::kUrl, where.url},
                                {room_key::kNode, where.node}}));
  return true;
}

// Lets the directory decide about rooms this node does not host. On false, OnJoin gives the
// answer, which for an unknown room is "room does not exist".
bool RoomService::JoinAnsweredElsewhere(Client& client, const Request& request, const JoinRoomRequest& join) {
  {
    std::lock_guard lock(mutex_);
    if (client.room || rooms_.contains({client.game, join.name})) return false;  // this node's to answer
  }
  // A request that was already redirected is not sent on again, so two nodes cannot bounce a
  // client between them.
  return SentOn(client, request, directory_->Find(client.game, join.name), !join.sent_on);
}

// Returns true when the request has been answered here, and false when OnCreate should go on.
bool RoomService::CreateAnsweredElsewhere(Client& client, const Request& request, const CreateRoomRequest& create) {
  if (create.name.empty()) return false;  // a name of this node's own, unique among nodes
  {
    std::lock_guard lock(mutex_);
    // Local refusals are checked before the claim, so a request this node would turn down anyway
    // does not claim the name.
    if (client.room || !CreateRefusal(client, create.options).empty() || rooms_.contains({client.game, create.name})) {
      return false;  // refused here as by a node alone
    }
  }
  const RoomLocation where = directory_->Claim(client.game, create.name);
  // When the claim is granted, SentOn is not called and the result is false, so OnCreate makes the
  // room. When SentOn has answered, the result is true.
  if (where.kind == RoomLocation::Kind::Here || SentOn(client, request, where, !create.sent_on)) {
    return where.kind != RoomLocation::Kind::Here;
  }
  // The name belongs to another node and the client cannot be redirected there, so to it the name
  // is simply taken.
  SendError(client, request.id, request.op, error_code::kNameTaken, "a room of that name exists");
  return true;
}

bool RoomService::RandomJoinAnsweredElsewhere(Client& client, const Request& request, const JoinRandomRequest& join,
                                              const std::string& offered) {
  const RoomLocation where = offered.empty() ? directory_->FindOpen(client.game, join.max_players)
                                             : directory_->FindOpenOrOffer(client.game, join.max_players, offered);
  if (where.kind == RoomLocation::Kind::Here) return false;  // offered: made here next
  // A room the server names needs no directory: a search that may make one goes on here.
  if (join.create && where.kind == RoomLocation::Kind::Unavailable) return false;
  return SentOn(client, request, where, true);
}

}  // namespace pondra::server
