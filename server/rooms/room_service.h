#pragma once
// The room semantics: lobby, rooms, actors, master client, time-to-lives, events and their
// cache, custom properties, stats. Transport-free and thread-safe: the network layer feeds it
// frames and the current time; it answers through each client's outbox.
//
// Locking. Calls for one client (Open, HandleFrame, RejectFrame, Disconnect) must not overlap:
// the network layer makes them from that connection's own thread, one at a time, so a client's
// own fields are read there without a lock. The service lock `mutex_` guards the lobby, the
// room directory and membership; each room has its own lock for what happens inside it. Events,
// properties, pings and errors take only the room's lock (or none), so rooms relay in parallel.
// Membership (a room's members, their active flags and clients, the master, the counts) changes
// only with both locks held and is read with either; a room's properties and event cache only
// with the room's lock. Lock order: service lock, then a room's lock, then the outboxes'; the
// client table's shard locks are taken last and alone. Every report to a member is handed to
// its outbox with the room's lock held, so each connection gets a room's reports in the order
// the room produced them.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "cluster/room_directory.h"
#include "config/server_settings.h"
#include "metrics/server_metrics.h"
#include "rooms/client_outbox.h"
#include "rooms/frame_codec.h"
#include "rooms/room_budgets.h"
#include "util/log_throttle.h"

namespace pondra::server {

using ClientId = uint64_t;

struct RoomServiceCounts {
  std::size_t clients = 0;
  std::size_t rooms = 0;
  std::size_t active_members = 0;
  std::size_t inactive_members = 0;
  std::size_t cached_events = 0;
  std::size_t cached_bytes = 0;
  std::size_t property_bytes = 0;
};

class RoomService {
 public:
  RoomService(const RoomLimits& limits, ServerMetrics& metrics);
  ~RoomService();
  RoomService(const RoomService&) = delete;
  RoomService& operator=(const RoomService&) = delete;

  // Who a hello's token belongs to: the user id (record key) it was issued for, or nothing
  // when it is unknown, expired or revoked. Without one every token is refused. Set before
  // the first frame.
  using Authenticator = std::function<std::optional<std::string>(const std::string& token)>;
  void SetAuthenticator(Authenticator authenticator) { authenticator_ = std::move(authenticator); }
  // With these, a hello's token is looked for in `cached` first (memory only, in place); one not
  // found there is checked by the authenticator in a job handed to `offload` (threads other than
  // the I/O threads, which a database read would hold up), and the hello is answered on the
  // client's own thread (ClientOutbox::RunOnOwnThread) once its owner is known. Frames the client
  // sends meanwhile wait, and are handled after that answer in their order. Set before the first frame.
  using Offload = std::function<void(std::function<void()>)>;
  void SetSlowTokenLookups(Authenticator cached, Offload offload) {
    cached_authenticator_ = std::move(cached);
    offload_ = std::move(offload);
  }
  // The directory this node shares with others (not owned), or none for a node alone. With one,
  // a room that another node hosts is answered with a redirect there. Set before the first frame.
  void SetDirectory(RoomDirectory* directory) { directory_ = directory; }
  HostedView HostedRooms() const;  // what this node publishes in the directory

  // `address` is the client's network address, for the limits per address ("" = none).
  void Open(ClientId client, std::shared_ptr<ClientOutbox> outbox, std::string address = "");
  void HandleFrame(ClientId client, std::span<const uint8_t> frame, int64_t now_ms);
  void RejectFrame(ClientId client, const std::string& why);  // e.g. a text frame
  void Disconnect(ClientId client, int64_t now_ms);
  void Tick(int64_t now_ms);  // expires inactive members and empty rooms
  // Server time and player count to the clients of one slice of `slices` (by client id), so
  // that a round of pushes is spread over the interval instead of reaching everyone at once.
  // Visits only that slice's clients (the slices are kept as clients say hello and leave, and
  // made afresh when the number of slices changes).
  void PushStats(int64_t now_ms, uint32_t slice = 0, uint32_t slices = 1);
  RoomServiceCounts Counts() const;
  void ReleaseAll();  // drops every outbox; used at shutdown

  static int32_t ServerTime(int64_t now_ms) { return static_cast<int32_t>(static_cast<uint32_t>(now_ms)); }

 private:
  struct Member;
  struct Room;
  struct Client;

  void Dispatch(Client& client, Request& request, int64_t now_ms);
  void OnHello(Client& client, const Request& request, const HelloRequest& hello, const std::optional<std::string>& token_owner,
               int64_t now_ms);
  void Greet(Client& client, const Request& request, const HelloRequest& hello, int64_t now_ms);
  void AnswerHelloLater(Client& client, const Request& request);
  void AnswerHello(ClientId id, const Request& request, const std::optional<std::string>& token_owner, int64_t now_ms);
  void Hold(Client& client, std::span<const uint8_t> frame, const std::string* rejected);
  void RandomJoin(Client& client, const Request& request, const JoinRandomRequest& join);
  // Service lock held. false: ask the directory first (`directory_asked`: it was, and sent the
  // client nowhere). A room made here is named `name` when that is free ("" = any).
  bool OnJoinRandom(Client& client, const Request& request, const JoinRandomRequest& join, bool directory_asked,
                    const std::string& name = "");
  Room* RandomMatch(const Client& client, int max_players);
  void OnCreate(Client& client, const Request& request, const CreateRoomRequest& create);
  // The directory's part (outside the service lock): true when the request is answered by it.
  bool JoinAnsweredElsewhere(Client& client, const Request& request, const JoinRoomRequest& join);
  bool CreateAnsweredElsewhere(Client& client, const Request& request, const CreateRoomRequest& create);
  // `offered`: the name of the room this search makes when none is open anywhere ("" = none).
  bool RandomJoinAnsweredElsewhere(Client& client, const Request& request, const JoinRandomRequest& join,
                                   const std::string& offered);
  bool SentOn(Client& client, const Request& request, const RoomLocation& where, bool may_redirect);
  RoomOptions BoundedOptions(RoomOptions options) const;
  std::string CreateRefusal(const Client& client, const RoomOptions& options) const;
  void OnJoin(Client& client, const Request& request, const JoinRoomRequest& join);
  void OnLeave(Client& client, const Request& request, const LeaveRequest& leave, int64_t now_ms);
  void OnEvent(Client& client, uint32_t request_id, uint8_t code, bool cache, std::span<const uint8_t> data_cbor);
  bool KeepInCache(Room& room, Client& sender, uint32_t request_id, std::size_t bytes);  // room lock held
  void OnProperties(Client& client, const Request& request, SetPropertiesRequest& set);
  void OnNickname(Client& client, const NicknameRequest& nick);

  void AddMember(Room& room, Client& client, uint32_t request_id);
  void Reactivate(Room& room, Member& member, Client& client, uint32_t request_id);
  void SendJoined(Room& room, const Member& member, Client& client, uint32_t request_id);
  void Deactivate(Room& room, Member& member, int64_t now_ms);  // room lock held
  bool RemoveMember(Room& room, int actor);                     // true when the member was active; room lock held
  void DetachClient(Client& client, bool become_inactive, int64_t now_ms);
  void AfterActiveCountDrop(Room& room, int64_t now_ms);
  void ReassignMaster(Room& room);
  void DestroyRoom(Room& room);
  void Reindex(Room& room);
  void UpdateTimed(Room& room);
  void CloseRoomsWithoutMembers();                     // service lock held; when a byte budget is full
  void ReleaseCache(Room& room, int sender);           // room lock held; 0: every sender's events
  void ReleaseProperties(Room& room, Member& member);  // room lock held; a member's table

  Client* FindClient(ClientId id);
  std::size_t Broadcast(Room& room, const Frame& frame, int except_actor);  // to active members; room lock held
  void SendTo(Client& client, const Frame& frame);
  void SendError(Client& client, uint32_t id, const std::string& op, int code, const std::string& message);
  Frame PlayersCountFrame(const std::string& game, int64_t now_ms, uint32_t id);
  std::string UniqueRoomName(const std::string& game, bool reserve = false);  // service lock held
  void JoinStatsSlice(Client& client);                                        // service lock held
  void LeaveStatsSlice(Client& client);                                       // service lock held
  void MakeStatsSlices(uint32_t slices);                                      // service lock held
  std::size_t OtherNodesPlayers(const std::string& game) const;

  RoomLimits limits_;
  Authenticator authenticator_;
  Authenticator cached_authenticator_;
  Offload offload_;
  RoomDirectory* directory_ = nullptr;
  DecodeLimits decode_limits_;
  ServerMetrics& metrics_;
  mutable std::mutex mutex_;
  // Clients by id, in shards so that finding one on the relay path rarely waits.
  struct ClientShard {
    std::mutex mutex;
    std::unordered_map<ClientId, std::unique_ptr<Client>> clients;
  };
  static constexpr std::size_t kClientShards = 32;
  mutable std::array<ClientShard, kClientShards> client_shards_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Room>> rooms_;
  // Random join candidates: visible, open, not full, with an active member; by game version and
  // size, oldest first.
  std::map<std::pair<std::string, int>, std::map<uint64_t, Room*>> matchable_;
  std::set<Room*> timed_;  // rooms with an expiring inactive member or no active member
  std::map<std::string, std::size_t> players_per_game_;
  // The greeted clients by stats slice (client id modulo the number of slices; service lock).
  std::vector<std::vector<Client*>> stats_slices_;
  uint64_t next_room_seq_ = 1;
  // Live rooms by who created them (service lock), and the bytes of every room's event cache.
  std::map<ClientId, std::size_t> rooms_by_creator_;
  std::map<std::string, std::size_t> rooms_by_address_;
  // The bytes of every room's event cache and property tables, with each client address's part.
  AddressShares address_shares_;
  ByteBudget cache_budget_;
  ByteBudget property_budget_;
  LogThrottle cache_full_log_;
  LogThrottle rooms_closed_log_;
};

}  // namespace pondra::server
