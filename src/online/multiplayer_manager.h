#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/world.h"
#include "platform/net/room_client.h"

namespace pondra {

namespace net {
class NetLoop;
}

// The persistent room manager (tag "online"): the game's one connection to the room service,
// the rooms (random, or private by a seven-digit code), the flags that say where the phone
// stands, and the texts shown when something fails. Every report of the service arrives in the
// network step of a frame, on the main thread; after its own handling the manager passes it to
// the board's online parts that listen (the turn manager, the turn handler).
class MultiplayerManager : public Component, public ClassInstance<MultiplayerManager>, private net::RoomListener {
 public:
  MultiplayerManager();
  ~MultiplayerManager() override;

  void Awake() override;
  void OnDestroy() override;

  // ---- called by the main menu and the online board
  void FindingOpponent();
  void CreateRoomWithCode();
  void JoinRoomWithCode(const std::string& RoomName);
  int GetTotalPlayer() const;  // as of the service's last count
  // Asks the service for a fresh count (the menu does before each refresh of its counter).
  void RequestPlayerCount();
  // Asks the client to connect again (the friends window, the colour choice, the menu).
  void Reconnect();
  // After a login or a logout: the next hello carries `token` ("" for none), and a standing
  // connection is made again with it, so the service knows the player by the login's id.
  void SignIn(const std::string& token);
  // A SignIn's new connection is still being made.
  bool SignInPending() const {
    return client_ && (reconnectWithToken_ || guestClaimPending_ || client_->State() == net::ClientState::Connecting ||
                       client_->State() == net::ClientState::Disconnecting);
  }
  // Connected to the service's master server: rooms can be made and joined.
  bool IsConnectedAndReady() const;
  // There is a room service to talk to (not `--server off`).
  bool HasRoomService() const { return client_ != nullptr; }

  // The private room's name for a code and a room size: the code, then "2" or "4"; any other
  // size leaves the text as it is.
  static std::string RoomNameFor(const std::string& code, int roomPlayer);
  // A uniform code from 1000000 to 9999999.
  int DrawRoomCode();

  net::RoomClient* Client() { return client_.get(); }
  net::NetLoop* Loop() { return loop_.get(); }
  const net::RoomClient* Client() const { return client_.get(); }

  // ---- other members leaving and coming back (departures.cpp)
  // A member of the running match went inactive or was removed: count it, mark its seat away,
  // send every departed seat's tokens home, and win when every opponent has gone.
  void ManageLeftPlayer(const net::MemberInfo& otherPlayer);
  // A departed member is active again: its seat gets turns from the next turn on.
  void ManageJoinPlayer(const net::MemberInfo& otherPlayer);
  // Four-player rooms: every departed player's tokens back to their yard, and "Left" on the panel.
  void PutKookariAtHome(int LocalID);
  // Opponents counted as gone and not back (a member who returns and goes again counts once).
  std::size_t OpponentsAway() const { return away_.size(); }

  // The board's online parts hear the room through this (added on enable, removed on disable).
  void Subscribe(net::RoomListener* listener);
  void Unsubscribe(net::RoomListener* listener);

  std::int8_t RoomPlayer = 2;
  bool JoinedButNotStart = false;
  bool IsGameRunning = false;
  bool GoingLeftRoom = false;
  std::int32_t LivePlayer = 0;
  std::string ManualyCreatedRoom;
  std::string LocalPlayerInfo;  // the "Info" player property: the key of the player's record
  std::string NickName;

 private:
  // net::RoomListener: the service's reports.
  void OnConnectedToMaster() override;
  void OnConnectFailed(const std::string& reason) override;
  void OnDisconnected(const std::string& reason) override;
  void OnJoinedRoom() override;
  void OnJoinRandomFailed(int code, const std::string& message) override;
  void OnCreateRoomFailed(int code, const std::string& message) override;
  void OnJoinRoomFailed(int code, const std::string& message) override;
  void OnLeftRoom() override;
  void OnPlayerEntered(const net::MemberInfo& member) override;
  void OnPlayerLeft(const net::MemberInfo& member) override;
  void OnPlayerActivityChanged(const net::MemberInfo& member) override;
  void OnMasterClientSwitched(int actor) override;
  void OnEvent(std::uint8_t code, const net::Table& data, int sender) override;
  void OnRoomPropertiesChanged(const net::Table& changed) override;
  void OnPlayerPropertiesChanged(int actor, const net::Table& changed) override;
  void OnError(const std::string& operation, int code, const std::string& message) override;

  template <class Call>
  void Tell(Call call);
  // What a frame asked to send leaves at the end of that frame, not at the next one's network step.
  Routine SendAtEndOfFrame();
  void ReturnToMainMenu();
  // The online board waits in a private room whose match has not started.
  bool WaitsInPrivateRoom() const;
  // Another member's activity changed, or it was removed (`removed`). Handled once this board
  // has played the moves it received before the report (departures.cpp).
  void OnMemberGoneOrBack(const net::MemberInfo& member, bool removed);
  void ApplyMemberGoneOrBack(const net::MemberInfo& member, bool removed);
  // A token walks on this board, or received moves wait for their turn to be played.
  bool BoardPlaysReceivedMoves() const;
  Routine ApplyHeldMemberChanges();

  std::unique_ptr<net::NetLoop> loop_;
  std::unique_ptr<net::RoomClient> client_;
  int poller_ = 0;
  bool reconnectWithToken_ = false;
  bool creatingPrivateRoom_ = false;  // a private room's create is on its way
  int takenCodes_ = 0;                // codes found taken in a row
  static constexpr int kCodesToTry = 5;
  std::string signedInToken_;       // the token the hello carries
  bool guestClaimPending_ = false;  // the service did not know the guest's token: claiming the device again
  std::vector<net::RoomListener*> listeners_;
  std::set<int> away_;  // actors of the departed members of this room stay
  struct MemberChange {
    net::MemberInfo member;
    bool removed = false;
  };
  std::deque<MemberChange> heldChanges_;  // in the order the service reported them
};

}  // namespace pondra
