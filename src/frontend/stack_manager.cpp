#include "frontend/stack_manager.h"

#include "accounts/score_manager.h"
#include "frontend/interstitial.h"
#include "frontend/main_screen.h"
#include "frontend/replay_player.h"
#include "frontend/ui_helpers.h"
#include "online/multiplayer_manager.h"
#include "online/start_online_game.h"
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
  RefreshCover();
}

Node* StackManager::Pop() {
  if (stack.empty()) {
    LogInfo("Pool is empty!");
    return nullptr;
  }
  Node* top = stack.back().Get();
  stack.pop_back();
  RefreshCover();
  return top;
}

namespace {
// An online result is left for good, by Home or by the back key alike: the room goes (a phone
// still in it could make no other room) and is not remembered to come back to.
void LeaveDecidedOnlineMatch() {
  MainScreen* menu = MainScreen::instace();
  if (!menu || !menu->IsOnline) return;
  if (auto* rooms = MultiplayerManager::Instance()) rooms->ManualyCreatedRoom.clear();
  if (auto* turns = StartOnlineGame::Instance()) turns->EndGame();
}

// A null `node` would match a reference whose window is gone, so callers pass live nodes.
bool Holds(const std::vector<Ref<Node>>& list, const Node* node) {
  for (auto& r : list)
    if (r.Get() == node) return true;
  return false;
}
}  // namespace

void StackManager::RefreshCover() {
  std::vector<Ref<Node>> under;
  // Takes each entry but the top. Writing i + 1 < size() keeps the loop out of an empty stack,
  // where size() - 1 would wrap.
  for (std::size_t i = 0; i + 1 < stack.size(); ++i)
    if (Node* n = stack[i].Get(); n && !Holds(under, n)) under.push_back(stack[i]);
  World& world = GetWorld();
  // Just the differences reach the world: with A, B and C stacked, popping C leaves A in `under`,
  // so B alone is uncovered.
  for (auto& was : covered_)
    if (Node* n = was.Get(); n && !Holds(under, n)) world.SetCovered(*n, false);
  for (auto& now : under)
    if (!Holds(covered_, now.Get())) world.SetCovered(*now.Get(), true);
  covered_ = std::move(under);
  std::erase_if(closing_, [this](const Ref<Node>& w) { return !w.Get() || !Holds(stack, w.Get()); });
}

StackManager::OpeningToken StackManager::BeginOpening(const std::string& name) {
  // The stack keeps a weak pointer, so the opening ends when the caller drops its last copy of the
  // token; a discarded return value ends it at once.
  auto token = std::make_shared<const std::string>(name);
  std::erase_if(opening_, [](const auto& w) { return w.expired(); });
  opening_.push_back(token);
  return token;
}

bool StackManager::IsOpening() const {
  for (auto& w : opening_)
    if (!w.expired()) return true;
  return false;
}

bool StackManager::CanOpen(const std::string& name) const {
  if (IsOpening()) return false;
  for (auto& w : stack)
    if (Node* n = w.Get(); n && n->Name() == name) return false;
  return true;
}

bool StackManager::AcceptAnswer(Node* window) {
  if (!window || IsClosing(window)) return false;
  // The mark lasts until RefreshCover finds the window off the stack or destroyed.
  closing_.push_back(window->AsRef());
  return true;
}

bool StackManager::IsClosing(const Node* window) const { return window && Holds(closing_, window); }

Node* StackManager::Peek() {
  if (stack.empty()) {
    LogInfo("Pool is empty!");
    return nullptr;
  }
  return stack.back().Get();
}

void StackManager::CloseButton() { BackButtonPress(); }

void StackManager::BackButtonPress() {
  if (IsOpening()) {
    LogInfo("back while a window is being opened: ignored");
    return;
  }
  if (stack.empty()) {
    if (auto* menu = MainScreen::instace()) menu->AskForConfirmation();
    return;
  }
  Node* top = Peek();
  if (!top) return;  // destroyed elsewhere
  const std::string name = top->Name();
  if (IsClosing(top)) {
    LogInfo("back on '" + name + "', which has answered and is closing: ignored");
    return;
  }
  LogInfo("back on '" + name + "'");
  if ((name == "Gameplay" || name == "WinningScreen") && LeaveReplay()) return;  // a replay goes back to its list
  if (name == "Gameplay" || name == "Waiting" || name == "RoomCode") {
    if (auto* menu = MainScreen::instace()) menu->AskForConfirmation();
  } else if (name == "WinningScreen") {
    LeaveDecidedOnlineMatch();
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
  // The stack is emptied into StackList before a window is destroyed, so RefreshCover can lift the
  // cover from windows that still exist.
  StackList.clear();
  while (!stack.empty()) StackList.push_back(stack.back()), stack.pop_back();
  RefreshCover();
  for (auto& window : StackList)
    if (Node* n = window.Get()) GetWorld().Destroy(n);
  StackList.clear();
  if (auto* menu = MainScreen::instace())
    if (Node* root = menu->MainMenu.Get()) root->SetActive(true);
}

void StackManager::CreateLoading(Node* Parent, const std::string& Text) {
  Node* overlay = Loading.Get();
  // The reference reads null once the overlay is destroyed, and a new one is then made. A reused
  // overlay stays under its first parent: `Parent` counts at creation alone.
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
  // An entry whose window was destroyed elsewhere is still removed, with nothing left to destroy.
  if (Node* top = stack.Pop()) stack.GetWorld().Destroy(top);
}

}  // namespace pondra
