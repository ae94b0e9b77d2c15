#include "frontend/menu_online_side.h"

#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "platform/core/node.h"

namespace pondra {

MenuOnlineSide& MenuOnlineSide::Shared() {
  static MenuOnlineSide side;
  return side;
}

bool MenuOnlineSide::OnlineMatchSetUp() {
  auto* menu = MainScreen::instace();
  return menu && menu->IsOnline;
}

void MenuOnlineSide::ShowRoomCode(const std::string& code) {
  if (auto* menu = MainScreen::instace()) menu->ShowRoomCode(code);
}

void MenuOnlineSide::ShareRoomCode() {
  if (auto* menu = MainScreen::instace()) menu->ShareRoomCode();
}

void MenuOnlineSide::WrongRoomCode() {
  if (auto* menu = MainScreen::instace()) menu->WrongRoomCode();
}

void MenuOnlineSide::RoomNotMade(const std::string& text) {
  if (auto* menu = MainScreen::instace()) menu->RoomNotMade(text);
}

void MenuOnlineSide::Toast(const std::string& text) {
  if (auto* stack = StackManager::Instance()) stack->showToastOnUiThread(text);
}

void MenuOnlineSide::ReturnToMainMenu() {
  if (auto* stack = StackManager::Instance()) stack->GameOver();
}

void MenuOnlineSide::CloseWaitingWindow() {
  auto* stack = StackManager::Instance();
  if (!stack) return;
  // Closes at most one window, and only if it is on top; with anything else above it, the waiting
  // window stays.
  if (Node* top = stack->Peek(); top && (top->Name() == "RoomCode" || top->Name() == "Waiting")) PopAndDestroy(*stack);
}

void MenuOnlineSide::PushWindow(Node& window) {
  if (auto* stack = StackManager::Instance()) stack->Push(&window);
}

bool MenuOnlineSide::CloseTopWindowNamed(const std::string& name) {
  auto* stack = StackManager::Instance();
  Node* top = stack ? stack->Peek() : nullptr;
  // False covers no stack, no top window and another name alike. A non-null top also proves that
  // stack is non-null for the call below.
  if (!top || top->Name() != name) return false;
  PopAndDestroy(*stack);
  return true;
}

void MenuOnlineSide::OpenBoardForRejoinedRoom(int players) {
  if (auto* menu = MainScreen::instace()) menu->OpenBoardForRejoinedRoom(players);
}

}  // namespace pondra
