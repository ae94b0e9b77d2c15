// The board's reconnection window: while the online board waits in a private room with no
// connection, "GamePlay/Connecting" offers to reconnect; the room is re-joined as soon as the
// connection is reported (the room manager), and the window goes on the first frame with one.
#include "online/multiplayer_manager.h"
#include "online/online_menu.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void StartOnlineGame::CheckReconnection() {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  net::RoomClient* client = rooms ? rooms->Client() : nullptr;
  if (!client) return;
  if (client->IsConnected() && IsReconnectObjectActive) DestroyReconnectObject();
  if (client->State() == net::ClientState::Disconnected && !IsReconnectObjectActive && !rooms->IsGameRunning &&
      !rooms->ManualyCreatedRoom.empty())
    GenerateReconnectObject();
}

void StartOnlineGame::GenerateReconnectObject() {
  Node* window = GetWorld().Instantiate("GamePlay/Connecting", GetNode().Parent(), "Connecting");
  if (!window) return;
  Connecting = window->AsRef();
  if (Node* reconnect = window->Find("Content/Reconnect"); reconnect && reconnect->button)
    reconnect->button->AddListener([this] { ReconnectToTheServer(); });
  IsReconnectObjectActive = true;
  LogInfo("no connection to the room service: the reconnection window");
  if (OnlineMenu* menu = GetOnlineMenu()) menu->PushWindow(*window);
}

void StartOnlineGame::DestroyReconnectObject() {
  if (!Connecting.Get()) {
    // Closed by other means (the back key): nothing is left to take off the stack.
    IsReconnectObjectActive = false;
    return;
  }
  OnlineMenu* menu = GetOnlineMenu();
  // Only the reconnection window itself is taken off the stack; under another one it stays.
  if (!menu || !menu->CloseTopWindowNamed("Connecting")) return;
  IsReconnectObjectActive = false;
  Connecting = {};
}

void StartOnlineGame::ReconnectToTheServer() {
  if (OnlineMenu* menu = GetOnlineMenu()) menu->Toast("ReconnectAndRejoin");
  if (MultiplayerManager* rooms = MultiplayerManager::Instance()) rooms->Reconnect();
}

}  // namespace pondra
