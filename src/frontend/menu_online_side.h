#pragma once

#include "online/online_menu.h"

namespace pondra {

// The front end's side of online play: the main menu's windows and texts, the window stack's
// toasts and return to the menu.
class MenuOnlineSide final : public OnlineMenu {
 public:
  static MenuOnlineSide& Shared();
  bool OnlineMatchSetUp() override;
  void ShowRoomCode(const std::string& code) override;
  void ShareRoomCode() override;
  void WrongRoomCode() override;
  void RoomNotMade(const std::string& text) override;
  void Toast(const std::string& text) override;
  void ReturnToMainMenu() override;
  void CloseWaitingWindow() override;
  // The player panels (menu_online_panels.cpp).
  void SetSeatName(int seat, const std::string& name) override;
  std::string SeatName(int seat) override;
  Node* MenuPlayerName() override;
  Node* MenuPlayerPicture() override;
  std::string GuestPicture() override;
  Node* OpenPlayerInformation(Node& board, int seat) override;
  void PushWindow(Node& window) override;
  bool CloseTopWindowNamed(const std::string& name) override;
  void OpenBoardForRejoinedRoom(int players) override;
};

}  // namespace pondra
