#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

// The persistent room manager (tag "online"). This build has no room-service client yet: it is
// never connected, counts no players on the service and joins no room, so the menu's online
// entries tell the player there is no connection.
class MultiplayerManager : public Component, public ClassInstance<MultiplayerManager> {
 public:
  void Awake() override;

  // Connected to the service's master server (rooms can be joined).
  bool IsConnectedAndReady() const { return false; }
  // Players on the service in all rooms and the lobby.
  int GetTotalPlayer() const { return 0; }

  int RoomPlayer = 2;
  bool IsGameRunning = false;
  bool GoingLeftRoom = false;
  std::string ManualyCreatedRoom;
  int PawnNumber = 1;  // the colour chosen for online play: 1 red, 2 yellow, 3 blue, 4 green
  std::string LocalPlayerInfo;  // the "Info" player property: the key of the player's record
  std::string NickName;
};

}  // namespace pondra
