#include "frontend/main_screen.h"

#include <nlohmann/json.hpp>

#include "frontend/stack_manager.h"
#include "frontend/ui_controller.h"

namespace pondra {

void MainScreen::Configure(const nlohmann::json& params) { mainMenuPath_ = params.value("MainMenu", mainMenuPath_); }

void MainScreen::Awake() {
  RegisterAsInstance();
  if (Node* menu = GetNode().Find(mainMenuPath_)) MainMenu = menu->AsRef();
}

void MainScreen::ResetMatchState() {
  IsOnline = IsComputer = false;
  Player1Name.clear();
  Player2Name.clear();
  Player3Name.clear();
  Player4Name.clear();
}

void MainScreen::AskForConfirmation() {
  Node* menu = MainMenu.Get();
  Node* window = GetWorld().Instantiate("MainMenu/Confirmation", menu ? menu->Parent() : nullptr, "Confirmation");
  if (!window) return;
  QuitGame = window->AsRef();
  if (auto* stack = StackManager::Instance()) stack->Push(window);
  if (Node* yes = window->Find("Content/YES"); yes && yes->button)
    yes->button->AddListener([] {
      if (auto* ui = UIController::instace()) ui->YesQuitGame();
    });
  if (Node* no = window->Find("Content/NO"); no && no->button)
    no->button->AddListener([] {
      if (auto* ui = UIController::instace()) ui->NoContinueToGame();
    });
}

}  // namespace pondra
