/*
 * Answers a running match's questions and requests by forwarding them to the main menu, the sound
 * manager and the window stack. No manager pointer is kept between calls, and a missing manager is
 * tolerated: the online query gives false, a seat name comes back empty, sounds and vibration are
 * dropped, and opening or closing a board window falls back to the base MatchContext.
 */
#include "frontend/menu_match_context.h"

#include "frontend/main_screen.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "match/gameplay.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

MenuMatchContext& MenuMatchContext::Shared() {
  static MenuMatchContext context;
  return context;
}

bool MenuMatchContext::IsOnline() const {
  MainScreen* menu = MainScreen::instace();
  return menu && menu->IsOnline;
}

void MenuMatchContext::PlaySound(MatchSound sound) {
  SoundsManager* sounds = SoundsManager::instance();
  if (!sounds) return;
  switch (sound) {
    case MatchSound::DiceThrow: sounds->PlayDiceThrowSounds(); break;
    case MatchSound::Step: sounds->PlayPlayerStepSound(); break;
    case MatchSound::ReachDestination: sounds->ReachDestinationSound(); break;
    case MatchSound::Kill: sounds->PlayKillSound(); break;
    case MatchSound::TurnChanged: sounds->PlayTurnChangedSound(); break;
  }
}

void MenuMatchContext::Vibrate() {
  if (SoundsManager* sounds = SoundsManager::instance()) sounds->VibrateDevice();
}

std::string MenuMatchContext::SeatName(Player seat) const {
  MainScreen* menu = MainScreen::instace();
  if (!menu || !IsSeat(seat)) return {};
  // The order must follow SeatNumber, which indexes from 0: seat number 0 reads Player1Name, 3
  // reads Player4Name.
  const std::string* names[kSeatCount] = {&menu->Player1Name, &menu->Player2Name, &menu->Player3Name, &menu->Player4Name};
  return *names[SeatNumber(seat)];
}

void MenuMatchContext::LeaveMatch() {
  if (StackManager* stack = StackManager::Instance())
    stack->CloseButton();
  else
    LogWarning("the board's back button: there is no window stack");
}

void MenuMatchContext::OnMoveCompleted(MatchEngine& match) {
  // Only a Gameplay can be saved; for another kind of MatchEngine the cast gives null and the move
  // goes unsaved.
  auto* offline = dynamic_cast<Gameplay*>(&match);
  if (auto* menu = MainScreen::instace(); menu && offline) menu->SaveMatchInProgress(*offline);
}

Node* MenuMatchContext::OpenBoardWindow(const std::string& templatePath, const std::string& name, Node* parent) {
  StackManager* stack = StackManager::Instance();
  if (!stack) return MatchContext::OpenBoardWindow(templatePath, name, parent);
  // Asked before Instantiate, so a refused request leaves no unpushed node behind. Callers must
  // expect null here as well as from a failed Instantiate.
  if (!stack->CanOpen(name)) {
    LogInfo("'" + name + "' is already open or a window is being opened");
    return nullptr;
  }
  Node* window = World::Current().Instantiate(templatePath, parent, name);
  if (window) stack->Push(window);
  return window;
}

void MenuMatchContext::CloseButton() {
  if (StackManager* stack = StackManager::Instance())
    stack->CloseButton();
  else
    MatchContext::CloseButton();
}

void MenuMatchContext::CloseTopWindowNamed(const std::string& name) {
  StackManager* stack = StackManager::Instance();
  if (!stack || stack->IsEmpty()) return;
  // Only the top window is compared; one with this name lower in the stack stays open.
  if (Node* top = stack->Peek(); top && top->Name() == name) PopAndDestroy(*stack);
}

}  // namespace pondra
