#pragma once

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The player-information window: a player's picture, name, login kind and hands won and lost.
class PlayerInfo : public Component, public ClassInstance<PlayerInfo> {
 public:
  void Awake() override;
  // The local player, as the main menu shows them, with the score holder's counts.
  void ShowUserInformation();

  Ref<Node> UserName, LoginType, WinHands, LoseHands, UserProfile, Closebtn;
};

}  // namespace pondra
