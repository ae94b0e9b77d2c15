#pragma once
// One test participant of the room service: a RoomClient and a log of every report it got.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "net_loop.h"
#include "rest_client.h"
#include "room_client.h"

namespace pondra::testing {

using namespace std::chrono_literals;

struct Report {
  std::string kind;  // "connected", "joined", "event", "room_props", "error:join"...
  int code = 0;      // error code, event code
  int actor = 0;     // sender, member, master
  bool inactive = false;
  net::Table table;
  std::string text;
};

class RoomPlayer : public net::RoomListener {
 public:
  RoomPlayer(net::NetLoop& loop, std::string user) : loop_(loop), user_(std::move(user)), client_(loop) {
    client_.SetListener(this);
  }

  net::RoomClient& client() { return client_; }
  const std::vector<Report>& reports() const { return reports_; }
  void ClearReports() { reports_.clear(); }

  // The kinds of the reports in arrival order, less the player-count pushes, which the server
  // sends on a schedule of its own and so may come between any two others.
  std::vector<std::string> KindsInOrder() const {
    std::vector<std::string> kinds;
    for (const auto& r : reports_)
      if (r.kind != "stats") kinds.push_back(r.kind);
    return kinds;
  }

  std::size_t Count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& r : reports_) n += r.kind == kind;
    return n;
  }
  // The latest report of `kind`; an empty report of kind "none" if there is none.
  const Report& Last(const std::string& kind) const {
    static const Report kNone{"none", 0, 0, false, {}, {}};
    for (auto it = reports_.rbegin(); it != reports_.rend(); ++it) {
      if (it->kind == kind) return *it;
    }
    return kNone;
  }
  std::vector<Report> All(const std::string& kind) const {
    std::vector<Report> out;
    for (const auto& r : reports_) {
      if (r.kind == kind) out.push_back(r);
    }
    return out;
  }
  // Polls the loop until a report of `kind` has arrived `count` times (5 s at most).
  bool WaitFor(const std::string& kind, std::size_t count = 1, std::chrono::milliseconds timeout = 5s) {
    return loop_.PollUntil([&] { return Count(kind) >= count; }, timeout);
  }

  // Says hello with the token of the guest device named like the user (claimed on first use),
  // so the service knows the player as `user`; an empty user connects without a token.
  bool Connect(const std::string& url, const std::string& game = "0.5") {
    if (!user_.empty()) client_.SetToken(GuestToken(url, user_));
    const std::size_t before = Count("connected");
    if (!client_.Connect(url, game, user_)) return false;
    return WaitFor("connected", before + 1);
  }

  // The token of device `user` on the server at `rooms_url` ("ws://host:port/rooms"): claimed
  // once; players sharing a user id (a second device of one player) share it.
  std::string GuestToken(const std::string& rooms_url, const std::string& user) {
    const std::string base = "http" + rooms_url.substr(2, rooms_url.rfind('/') - 2);
    static std::map<std::pair<std::string, std::string>, std::string> claimed;
    net::RestClient rest(loop_, base);
    net::LoginReply reply;
    bool done = false;
    rest.ClaimGuest(user, [&](net::LoginReply r) {
      reply = std::move(r);
      done = true;
    });
    loop_.PollUntil([&] { return done; }, 5s);
    if (reply.ok) claimed[{base, user}] = reply.token;  // a fresh server (its port may be reused)
    return claimed[{base, user}];
  }
  // Creates or joins, then waits for the outcome; true when joined.
  bool Create(const std::string& name, const net::RoomOptions& options) {
    return Await([&] { return client_.CreateRoom(name, options); }, "error:create");
  }
  bool Join(const std::string& name) {
    return Await([&] { return client_.JoinRoom(name); }, "error:join");
  }
  bool Rejoin(const std::string& name) {
    return Await([&] { return client_.RejoinRoom(name); }, "error:join");
  }
  bool JoinRandom(int max) {
    return Await([&] { return client_.JoinRandomRoom(max); }, "error:join_random");
  }
  int LastErrorCode(const std::string& op) const { return Last("error:" + op).code; }

  // RoomListener
  void OnConnectedToMaster() override { Add("connected"); }
  void OnJoinedLobby() override { Add("lobby"); }
  void OnConnectFailed(const std::string& reason) override { Add("connect_failed", 0, 0, false, {}, reason); }
  void OnDisconnected(const std::string& reason) override { Add("disconnected", 0, 0, false, {}, reason); }
  void OnJoinedRoom() override { Add("joined", 0, client_.LocalActor()); }
  void OnJoinRandomFailed(int code, const std::string& m) override { Add("error:join_random", code, 0, false, {}, m); }
  void OnCreateRoomFailed(int code, const std::string& m) override { Add("error:create", code, 0, false, {}, m); }
  void OnJoinRoomFailed(int code, const std::string& m) override { Add("error:join", code, 0, false, {}, m); }
  void OnLeftRoom() override { Add("left"); }
  void OnPlayerEntered(const net::MemberInfo& m) override { Add("entered", 0, m.actor, m.inactive, m.properties); }
  void OnPlayerLeft(const net::MemberInfo& m) override { Add("member_left", 0, m.actor); }
  void OnPlayerActivityChanged(const net::MemberInfo& m) override { Add("activity", 0, m.actor, m.inactive); }
  void OnMasterClientSwitched(int actor) override { Add("master", 0, actor); }
  void OnEvent(uint8_t code, const net::Table& data, int sender) override { Add("event", code, sender, false, data); }
  void OnRoomPropertiesChanged(const net::Table& changed) override { Add("room_props", 0, 0, false, changed); }
  void OnPlayerPropertiesChanged(int actor, const net::Table& changed) override { Add("player_props", 0, actor, false, changed); }
  void OnPong(int rtt) override { Add("pong", rtt); }
  void OnStats(int players) override { Add("stats", players); }
  void OnError(const std::string& op, int code, const std::string& m) override { Add("error:" + op, code, 0, false, {}, m); }

 private:
  void Add(std::string kind, int code = 0, int actor = 0, bool inactive = false, net::Table table = {}, std::string text = {}) {
    reports_.push_back(Report{std::move(kind), code, actor, inactive, std::move(table), std::move(text)});
  }

  template <typename Send>
  bool Await(Send send, const std::string& failure) {
    const std::size_t joined = Count("joined");
    const std::size_t failed = Count(failure);
    if (!send()) return false;
    loop_.PollUntil([&] { return Count("joined") > joined || Count(failure) > failed; }, 5s);
    return Count("joined") > joined;
  }

  net::NetLoop& loop_;
  std::string user_;
  net::RoomClient client_;
  std::vector<Report> reports_;
};

}  // namespace pondra::testing
