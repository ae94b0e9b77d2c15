/*
 * Carries out the answer to the quit dialog, testing three cases in order: main menu showing,
 * online match, anything else. The first test relies on the menu reference that Awake resolves.
 * "No" and the offline "Yes" finish in SetOffQuitGame, which takes the windows off StackManager's
 * stack.
 */
#include "frontend/ui_controller.h"

#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "frontend/interstitial.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "online/multiplayer_manager.h"
#include "online/start_online_game.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"

namespace pondra {

void UIController::Configure(const nlohmann::json& params) { ReadSetting(params, "MainMenu", mainMenuPath_); }

void UIController::Awake() {
  RegisterAsInstance();
  // The main menu lies below this object in the scene (a path set on the scene).
  if (Node* menu = GetNode().Find(mainMenuPath_)) MainMenu = menu->AsRef();
}

void UIController::YesQuitGame() {
  Node* menu = MainMenu.Get();
  if (menu && menu->ActiveInHierarchy()) {
    LogInfo("quit from the main menu");
    GetWorld().RequestQuit();
    GetWorld().Platform().Quit();
    return;
  }
  MainScreen* screen = MainScreen::instace();
  if (screen && screen->IsOnline) {
    if (auto* online = MultiplayerManager::Instance()) online->GoingLeftRoom = true;
    if (auto* game = StartOnlineGame::Instance()) game->EndGame();
    return;  // the dialog stays until the room has been left
  }
  if (screen) {
    screen->ResetMatchState();
    // The board's stack entry outlives this call; the routine's second pop removes it.
    if (Node* board = screen->GameplayWindow.Get()) GetWorld().Destroy(board);
  }
  if (auto* score = ScoreManager::instace()) score->ClearMatchSize();
  if (menu) menu->SetActive(true);
  StartRoutine(SetOffQuitGame("Yes"));
}

void UIController::NoContinueToGame() { StartRoutine(SetOffQuitGame("No")); }

// `Status` is taken by value because the coroutine reads it again after its wait, when a caller's
// string could be gone.
Routine UIController::SetOffQuitGame(std::string Status) {
  if (Status != "Yes" && Status != "No") co_return;
  if (Status == "Yes") ShowInterstitialIfLoaded();
  co_await WaitForSeconds(0);
  auto* stack = StackManager::Instance();
  if (!stack) co_return;
  // Relies on the dialog being on top and the board right beneath it: one pop for "No", two for
  // "Yes".
  PopAndDestroy(*stack);
  if (Status == "Yes") PopAndDestroy(*stack);
}

}  // namespace pondra
