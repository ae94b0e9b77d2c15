#include "frontend/stack_manager.h"

#include "accounts/score_manager.h"
#include "frontend/interstitial.h"
#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "platform/core/log.h"

namespace pondra {

void StackManager::Awake() {
  if (RegisterAsInstance()) GetWorld().DontDestroyOnLoad(&GetNode());
}

void StackManager::Update() {
  if (Instance() != this) return;  // a second copy never answers the back key
  if (GetWorld().Input().BackKeyDown() && GetWorld().Scenes().ActiveSceneName() == "Game Screen") BackButtonPress();
}

void StackManager::Push(Node* obj) {
  if (!obj) return;
  stack.push_back(obj->AsRef());
}

Node* StackManager::Pop() {
  if (stack.empty()) {
    LogInfo("Pool is empty!");
    return nullptr;
  }
  Node* top = stack.back().Get();
  stack.pop_back();
  return top;
}

Node* StackManager::Peek() {
  if (stack.empty()) {
    LogInfo("Pool is empty!");
    return nullptr;
  }
  return stack.back().Get();
}

void StackManager::CloseButton() { BackButtonPress(); }

void StackManager::BackButtonPress() {
  if (stack.empty()) {
    if (auto* menu = MainScreen::instace()) menu->AskForConfirmation();
    return;
  }
  Node* top = Peek();
  if (!top) return;  // destroyed elsewhere
  const std::string name = top->Name();
  LogInfo("back on '" + name + "'");
  if (name == "Gameplay" || name == "Waiting" || name == "RoomCode") {
    if (auto* menu = MainScreen::instace()) menu->AskForConfirmation();
  } else if (name == "WinningScreen") {
    GameOver();
  } else if (name == "LeaderBoard" || name == "Lucky Slots") {
    Pop();
    top->SetActive(false);
  } else if (name == "ApplyBoost") {
    // The booster choice must be answered.
  } else {
    Pop();
    GetWorld().Destroy(top);
  }
}

void StackManager::GameOver() {
  ShowInterstitialIfLoaded();
  ReturnToMainMenu();
}

void StackManager::ReturnToMainMenu() {
  if (auto* menu = MainScreen::instace()) menu->ResetMatchState();
  if (auto* score = ScoreManager::instace()) score->ClearMatchSize();
  StackList.clear();
  while (!stack.empty()) StackList.push_back(stack.back()), stack.pop_back();
  for (auto& window : StackList)
    if (Node* n = window.Get()) GetWorld().Destroy(n);
  StackList.clear();
  if (auto* menu = MainScreen::instace())
    if (Node* root = menu->MainMenu.Get()) root->SetActive(true);
}

void StackManager::CreateLoading(Node* Parent, const std::string& Text) {
  Node* overlay = Loading.Get();
  if (!overlay) {
    overlay = GetWorld().Instantiate("Loading", Parent, "Loading");
    if (!overlay) return;  // the template is missing: logged by the engine
    overlay->anchoredPosition = {0, 0, 0};
    overlay->localScale = {1, 1, 1};
    Loading = overlay->AsRef();
  }
  SetLabel(overlay->Find("Content/Text"), Text);
}

void StackManager::showToastOnUiThread(const std::string& text) {
  toastString = text;
  GetWorld().Platform().ShowToast(text);
}

void PopAndDestroy(StackManager& stack) {
  if (Node* top = stack.Pop()) stack.GetWorld().Destroy(top);
}

}  // namespace pondra
