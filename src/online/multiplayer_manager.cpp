#include "online/multiplayer_manager.h"

#include <algorithm>

#include "accounts/score_manager.h"
#include "online/online_menu.h"
#include "online/room_refusals.h"
#include "online/room_service.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/net/net_loop.h"

namespace pondra {

namespace {
net::RoomOptions RandomRoomOptions(int size) {
  net::RoomOptions o;
  o.max_players = size;
  o.visible = true;
  o.open = true;
  o.player_ttl_ms = 1000;
  o.empty_room_ttl_ms = 0;
  return o;
}

net::RoomOptions PrivateRoomOptions(int size) {
  net::RoomOptions o;
  o.max_players = size;
  o.visible = false;
  o.open = true;
  o.player_ttl_ms = 60000;
  o.empty_room_ttl_ms = 60000;
  return o;
}

void Toast(const std::string& text) {
  if (OnlineMenu* menu = GetOnlineMenu()) menu->Toast(text);
}
}  // namespace

MultiplayerManager::MultiplayerManager() = default;
MultiplayerManager::~MultiplayerManager() {
  // The client goes before its loop; no report fires after this.
  if (client_) client_->SetListener(nullptr);
  client_.reset();
  loop_.reset();
}

void MultiplayerManager::Awake() {
  if (!RegisterAsInstance()) return;
  World& world = GetWorld();
  world.DontDestroyOnLoad(&GetNode());
  const RoomServiceSettings service = RoomServiceFor(world);
  if (service.url.empty()) {
    LogInfo("online play is off: no room service");
    return;
  }
  loop_ = std::make_unique<net::NetLoop>();
  client_ = std::make_unique<net::RoomClient>(*loop_);
  client_->SetListener(this);
  poller_ = world.AddPoller([loop = loop_.get()] { loop->Poll(); });
  StartRoutine(SendAtEndOfFrame());
  const RoomHello hello = HelloFor(world);
  LogInfo("connecting to the room service at " + service.url);
  // With a login token the client is given it first (SetToken), so the hello carries it.
  client_->Connect(service.url, kGameVersion, hello.userId, hello.nickname);
  // The client has no background keep-alive sender to stop: the server pings quiet connections.
}

Routine MultiplayerManager::SendAtEndOfFrame() {
  // The loop sends only while it is polled; reports that are ready by then are handled here too,
  // on the main thread like those of the network step.
  for (;;) {
    co_await WaitForEndOfFrame();
    if (loop_) loop_->Poll();
  }
}

void MultiplayerManager::OnDestroy() {
  if (poller_) GetWorld().RemovePoller(poller_);
  poller_ = 0;
  if (client_) {
    client_->SetListener(nullptr);
    client_->Disconnect();
  }
}

// ---------------------------------------------------------------- operations

bool MultiplayerManager::IsConnectedAndReady() const {
  return client_ && client_->IsConnected() && client_->State() == net::ClientState::ConnectedToMaster;
}

int MultiplayerManager::GetTotalPlayer() const { return client_ ? client_->TotalPlayers() : 0; }

void MultiplayerManager::RequestPlayerCount() {
  if (client_ && client_->IsConnected()) client_->RequestStats();
}

void MultiplayerManager::Reconnect() {
  if (!client_) return;
  if (client_->State() != net::ClientState::Disconnected) return;
  LogInfo("reconnecting to the room service");
  client_->Reconnect();
}

void MultiplayerManager::SignIn(const std::string& token) {
  if (!client_) return;
  signedInToken_ = token;
  client_->SetToken(token);
  if (client_->State() == net::ClientState::Disconnected) {
    client_->Reconnect();
    return;
  }
  reconnectWithToken_ = true;
  client_->Disconnect();
}

void MultiplayerManager::FindingOpponent() {
  // Found or made in one step, so that two phones searching at the same moment meet; a service
  // without that step says it found nothing, and the room is made then (OnJoinRandomFailed).
  if (!client_ || !client_->JoinOrCreateRandomRoom(RandomRoomOptions(RoomPlayer)))
    LogWarning("FindingOpponent: not connected to the room service");
}

std::string MultiplayerManager::RoomNameFor(const std::string& code, int roomPlayer) {
  if (roomPlayer == 2) return code + "2";
  if (roomPlayer == 4) return code + "4";
  return code;
}

int MultiplayerManager::DrawRoomCode() { return GetWorld().Random().Range(1000000, 10000000); }

void MultiplayerManager::CreateRoomWithCode() {
  const std::string code = std::to_string(DrawRoomCode());
  std::string name;
  if (RoomPlayer == 2 || RoomPlayer == 4) name = RoomNameFor(code, RoomPlayer);
  if (!client_ || !client_->CreateRoom(name, PrivateRoomOptions(RoomPlayer))) {
    LogWarning("CreateRoomWithCode: not connected to the room service");
    return;
  }
  creatingPrivateRoom_ = true;
  ManualyCreatedRoom = name;
  if (OnlineMenu* menu = GetOnlineMenu()) menu->ShowRoomCode(code);
}

void MultiplayerManager::JoinRoomWithCode(const std::string& RoomName) {
  const std::string name = RoomNameFor(RoomName, RoomPlayer);
  LogError(name);
  ManualyCreatedRoom = name;
  if (!client_ || !client_->JoinRoom(name)) LogWarning("JoinRoomWithCode: not connected to the room service");
}

void MultiplayerManager::Subscribe(net::RoomListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void MultiplayerManager::Unsubscribe(net::RoomListener* listener) { std::erase(listeners_, listener); }

template <class Call>
void MultiplayerManager::Tell(Call call) {
  // A listener may go (its board destroyed) while another handles the report.
  const auto listeners = listeners_;
  for (net::RoomListener* l : listeners)
    if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) call(*l);
}

void MultiplayerManager::ReturnToMainMenu() {
  if (OnlineMenu* menu = GetOnlineMenu()) menu->ReturnToMainMenu();
}

// ---------------------------------------------------------------- the service's reports

void MultiplayerManager::OnConnectedToMaster() {
  LogInfo("OnConnectedToMaster: connected to the room service as " + client_->UserId());
  // The login scene watches the connection itself (LoginManager), and goes on from there.
  if (!ManualyCreatedRoom.empty()) {
    LogInfo("re-joining room " + ManualyCreatedRoom);
    client_->RejoinRoom(ManualyCreatedRoom);
  }
}

void MultiplayerManager::OnConnectFailed(const std::string& reason) {
  // A sign-in that closed a connection still being made: connect again with the new token.
  if (reconnectWithToken_) {
    reconnectWithToken_ = false;
    client_->Reconnect();
    return;
  }
  LogInfo("Disconnected due to: " + reason);
  if (guestClaimPending_) return;  // connected again once the device is claimed
  Toast("No Internet Connection");
}

void MultiplayerManager::OnDisconnected(const std::string& reason) {
  LogInfo("OnDisconnected: " + reason);
  if (reconnectWithToken_) {
    reconnectWithToken_ = false;
    client_->Reconnect();
    return;
  }
  World& world = GetWorld();
  if (world.Scenes().ActiveSceneName() == "Splash Screen") return;  // the login scene goes on offline
  OnlineMenu* menu = GetOnlineMenu();
  if (menu && menu->OnlineMatchSetUp()) {
    Toast("Disconnected from the Server");
    // A private room that has not started keeps its board: the board's reconnection window
    // offers to come back to it.
    if (WaitsInPrivateRoom()) return;
    ReturnToMainMenu();
  }
}

bool MultiplayerManager::WaitsInPrivateRoom() const {
  return !ManualyCreatedRoom.empty() && JoinedButNotStart && !IsGameRunning && StartOnlineGame::Instance() != nullptr;
}

void MultiplayerManager::OnJoinedRoom() {
  creatingPrivateRoom_ = false;
  takenCodes_ = 0;
  GoingLeftRoom = false;
  JoinedButNotStart = true;
  IsGameRunning = false;
  LivePlayer = 0;
  away_.clear();
  heldChanges_.clear();
  if (auto* game = StartOnlineGame::Instance()) game->PlayerNumbering.clear();
  if (OnlineMenu* menu = GetOnlineMenu()) menu->ShareRoomCode();
  // The player's record key and name, for the other members' player panels.
  if (!LocalPlayerInfo.empty()) client_->SetLocalPlayerProperties({{"Info", LocalPlayerInfo}});
  if (!NickName.empty()) client_->SetNickname(NickName);
  const net::RoomInfo* room = client_->CurrentRoom();
  LogInfo("Joined room: " + (room ? room->name : std::string()));
  // The remembered private room re-joined from the main menu: its board again, to hear the room.
  if (room && !StartOnlineGame::Instance() && room->name == ManualyCreatedRoom)
    if (OnlineMenu* menu = GetOnlineMenu()) menu->OpenBoardForRejoinedRoom(room->options.max_players);
  Tell([](net::RoomListener& l) { l.OnJoinedRoom(); });
}

void MultiplayerManager::OnJoinRandomFailed(int code, const std::string& message) {
  LogInfo("OnJoinRandomFailed: " + std::to_string(code) + " " + message + "; creating a room");
  client_->CreateRoom("", RandomRoomOptions(RoomPlayer));
}

void MultiplayerManager::OnCreateRoomFailed(int code, const std::string& message) {
  LogInfo("OnCreateRoomFailed: " + std::to_string(code) + " " + message);
  if (!creatingPrivateRoom_) return;
  creatingPrivateRoom_ = false;
  ManualyCreatedRoom.clear();                // there is no such room to come back to
  if (!StartOnlineGame::Instance()) return;  // the player left the board meanwhile
  // A taken code is no fault of the player's: another one is drawn (a few times at most).
  if (code == net::room_error::kNameTaken && ++takenCodes_ < kCodesToTry) {
    LogInfo("the room code is taken: drawing another");
    CreateRoomWithCode();
    return;
  }
  takenCodes_ = 0;
  if (OnlineMenu* menu = GetOnlineMenu()) menu->RoomNotMade(RoomNotMadeText(code));
}

void MultiplayerManager::OnJoinRoomFailed(int code, const std::string& message) {
  ManualyCreatedRoom.clear();  // no later reconnection or sign-in tries this room again
  if (OnlineMenu* menu = GetOnlineMenu()) {
    if (code == net::room_error::kDirectoryUnavailable) {
      LogInfo(kRoomsCannotBeLookedUp);
      menu->Toast(kRoomsCannotBeLookedUp);  // the room may well exist: not "No Such a Room Found"
    } else {
      menu->WrongRoomCode();
    }
  }
  ReturnToMainMenu();
  LogInfo("OnJoinRoomFailed: " + std::to_string(code) + " " + message);
}

void MultiplayerManager::OnLeftRoom() {
  LogInfo("OnLeftRoom");
  // The board's turn handler takes the phone back to the main menu (its local-left steps).
  Tell([](net::RoomListener& l) { l.OnLeftRoom(); });
}

void MultiplayerManager::OnPlayerEntered(const net::MemberInfo& member) {
  Tell([&](net::RoomListener& l) { l.OnPlayerEntered(member); });
}

void MultiplayerManager::OnPlayerLeft(const net::MemberInfo& member) {
  OnMemberGoneOrBack(member, true);
  Tell([&](net::RoomListener& l) { l.OnPlayerLeft(member); });
}

void MultiplayerManager::OnPlayerActivityChanged(const net::MemberInfo& member) {
  OnMemberGoneOrBack(member, false);
  Tell([&](net::RoomListener& l) { l.OnPlayerActivityChanged(member); });
}

void MultiplayerManager::OnMasterClientSwitched(int actor) {
  Tell([&](net::RoomListener& l) { l.OnMasterClientSwitched(actor); });
}

void MultiplayerManager::OnEvent(std::uint8_t code, const net::Table& data, int sender) {
  if (!client_->InRoom()) {
    LogWarning("room event " + std::to_string(code) + " from actor " + std::to_string(sender) + " outside a room: dropped");
    return;
  }
  Tell([&](net::RoomListener& l) { l.OnEvent(code, data, sender); });
}

void MultiplayerManager::OnRoomPropertiesChanged(const net::Table& changed) {
  if (!client_->InRoom()) {
    LogWarning("room properties outside a room: dropped");
    return;
  }
  Tell([&](net::RoomListener& l) { l.OnRoomPropertiesChanged(changed); });
}

void MultiplayerManager::OnPlayerPropertiesChanged(int actor, const net::Table& changed) {
  Tell([&](net::RoomListener& l) { l.OnPlayerPropertiesChanged(actor, changed); });
}

void MultiplayerManager::OnError(const std::string& operation, int code, const std::string& message) {
  LogWarning("room service refused " + operation + ": " + std::to_string(code) + " " + message);
  // A guest's token this server does not know (issued by another server): the device is claimed
  // here again, and the connection made again with the new token (or without one).
  auto* score = ScoreManager::instace();
  if (operation != "hello" || code != net::room_error::kBadToken || !score || guestClaimPending_ || signedInToken_.empty() ||
      GetWorld().Store().GetString("Login", "") != "Guest")
    return;
  guestClaimPending_ = true;
  score->ClaimGuestAgain(signedInToken_, [self = Ref<MultiplayerManager>(this)](const std::string& token) {
    MultiplayerManager* manager = self.Get();
    if (!manager) return;
    manager->guestClaimPending_ = false;
    manager->SignIn(token);
  });
}

}  // namespace pondra
