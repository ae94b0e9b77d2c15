#include "frontend/menu_match_context.h"

#include "frontend/main_screen.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "match/gameplay.h"
#include "platform/core/log.h"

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
  auto* offline = dynamic_cast<Gameplay*>(&match);
  if (auto* menu = MainScreen::instace(); menu && offline) menu->SaveMatchInProgress(*offline);
}

}  // namespace pondra
