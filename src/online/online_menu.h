#pragma once
// What online play needs from the menus around it: the texts and windows of the room flow and
// the return to the main menu. The front end implements it (reading the live managers of the
// current world at each call, so one object serves every world) and installs it at start;
// without one, online play only logs.
#include <string>

namespace pondra {

class Node;

class OnlineMenu {
 public:
  virtual ~OnlineMenu() = default;
  // The menu has set up an online match (its online flag).
  virtual bool OnlineMatchSetUp() = 0;
  virtual void ShowRoomCode(const std::string& code) = 0;  // the private room's code window
  virtual void ShareRoomCode() = 0;                        // the room is joined: the code may be shared
  virtual void WrongRoomCode() = 0;                        // "No Such a Room Found"
  // The private room could not be made: the code window says why (`text`) and offers another try.
  virtual void RoomNotMade(const std::string& text) = 0;
  virtual void Toast(const std::string& text) = 0;
  virtual void ReturnToMainMenu() = 0;    // the window stack's end of a match
  virtual void CloseWaitingWindow() = 0;  // the match began: "RoomCode" or "Waiting" on top goes

  // ---- the player panels of the online board
  virtual void SetSeatName(int seat, const std::string& name) = 0;  // the menu's name of seat 1 to 4
  virtual std::string SeatName(int seat) = 0;
  virtual Node* MenuPlayerName() = 0;     // the main menu's label of the player's name, or null
  virtual Node* MenuPlayerPicture() = 0;  // the main menu's picture of the player, or null
  virtual std::string GuestPicture() = 0;
  // The player-information window of seat 1 to 4 over `board`, pushed on the window stack;
  // the window, or null when it cannot open now.
  virtual Node* OpenPlayerInformation(Node& board, int seat) = 0;
  virtual void PushWindow(Node& window) = 0;  // onto the window stack
  // Pops and destroys the top window of the stack when it is named `name`; false otherwise.
  virtual bool CloseTopWindowNamed(const std::string& name) = 0;
  // A private room was re-joined from the main menu: the online board for a room of `players`.
  virtual void OpenBoardForRejoinedRoom(int players) = 0;
};

void SetOnlineMenu(OnlineMenu* menu);
OnlineMenu* GetOnlineMenu();

}  // namespace pondra
