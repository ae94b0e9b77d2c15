#pragma once

#include <string>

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
  // Seat 1 to 4 of the online board: 1 is the local player; 2 to 4 show the seat's panel (its
  // picture and name) and the seat's login kind and hands from the score holder. Other values
  // leave the window as the template has it.
  void ShowAllPlayerinformation(int PlayerIndex);
  // The profile window of the main menu: the name becomes a field the player may change; Save
  // takes it when it is a name of 1 to 12 characters (trimmed, no control characters), else
  // says why under it.
  void OfferNameChoice();
  void ChooseName(const std::string& typed);

  Ref<Node> UserName, LoginType, WinHands, LoseHands, UserProfile, Closebtn;
  Ref<Node> NameField, SaveName, NameStatus;
};

}  // namespace pondra
