// The front end's side of the online board's player panels: the menu's seat names and the
// player's own name and picture, and the player-information window over the board.
#include "frontend/main_screen.h"
#include "frontend/menu_online_side.h"
#include "frontend/player_info.h"
#include "frontend/stack_manager.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// Seats count from 1 here, so seat 3 gives names[2], which is Player3Name. The result points into
// the live MainScreen, so use it at once and don't store it; it is null without a menu or for a
// seat outside 1..4.
std::string* SeatNameField(int seat) {
  MainScreen* menu = MainScreen::instace();
  if (!menu || seat < 1 || seat > 4) return nullptr;
  std::string* names[] = {&menu->Player1Name, &menu->Player2Name, &menu->Player3Name, &menu->Player4Name};
  return names[seat - 1];
}
}  // namespace

void MenuOnlineSide::SetSeatName(int seat, const std::string& name) {
  if (std::string* field = SeatNameField(seat)) *field = name;
}

std::string MenuOnlineSide::SeatName(int seat) {
  const std::string* field = SeatNameField(seat);
  return field ? *field : std::string();
}

Node* MenuOnlineSide::MenuPlayerName() {
  MainScreen* menu = MainScreen::instace();
  return menu ? menu->Name.Get() : nullptr;
}

Node* MenuOnlineSide::MenuPlayerPicture() {
  MainScreen* menu = MainScreen::instace();
  return menu ? menu->UserProfile.Get() : nullptr;
}

std::string MenuOnlineSide::GuestPicture() {
  MainScreen* menu = MainScreen::instace();
  // The fallback repeats the initial value of MainScreen::Guest; change both together.
  return menu ? menu->Guest : std::string("avatar_guest");
}

Node* MenuOnlineSide::OpenPlayerInformation(Node& board, int seat) {
  StackManager* stack = StackManager::Instance();
  // A missing stack doesn't stop the window: it is still created and filled, just not pushed.
  if (stack && !stack->CanOpen("PlayerInfo")) {
    LogInfo("'PlayerInfo' is already open or a window is being opened");
    return nullptr;
  }
  // Made under the board's parent, so it becomes a sibling of the board and not its child.
  Node* window = board.GetWorld().Instantiate("MainMenu/PlayerInfo", board.Parent(), "PlayerInfo");
  if (!window) return nullptr;
  window->anchoredPosition = {0, 0, 0};
  window->localScale = {1, 1, 1};
  if (stack) stack->Push(window);
  // A window without a PlayerInfo component is still returned, only left unfilled for the seat.
  if (auto* info = window->GetComponent<PlayerInfo>()) info->ShowAllPlayerinformation(seat);
  return window;
}

}  // namespace pondra
