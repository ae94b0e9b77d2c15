#include "app/console_login.h"

#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "frontend/login_manager.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "platform/console/script_console.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
using nlohmann::json;

// A button counts only if it is shown together with its parents, has a button part and accepts
// presses.
bool Usable(Node* button) { return button && button->ActiveInHierarchy() && button->button && button->button->interactable; }

json SceneState(World& world) {
  auto* login = LoginManager::Instance();
  if (!login) return nullptr;
  Node* cover = login->LoadingPanel.Get();
  Node* failed = login->FailedToConnect.Get();
  Node* window = login->AccountWindow.Get();
  // The error label belongs to the account window, so with no window open the reported error is
  // empty.
  Node* error = window ? window->Find("Content/Error") : nullptr;
  (void)world;
  return {{"loading", cover && cover->ActiveSelf()},
          {"failedToConnect", failed && failed->ActiveSelf()},
          {"buttons", Usable(login->GuestLoginButton.Get()) && Usable(login->FaceBookLoginButton.Get())},
          {"status", login->StatusText()},
          {"window", window != nullptr},
          {"error", error && error->text ? error->text->text : std::string()}};
}
}  // namespace

void AddLoginConsoleCommands(ScriptConsole& console) {
  console.AddStateSection("login", [](World& world) -> json {
    auto* stack = StackManager::Instance();
    auto* score = ScoreManager::instace();
    auto* menu = MainScreen::instace();
    json rows = json::array();
    if (menu)
      for (const auto& row : menu->FBUsers)
        rows.push_back({{"UserName", row.UserName}, {"TotalWinningHands", row.TotalWinningHands}});
    return {{"scene", SceneState(world)},
            {"user_id", stack ? stack->user_id : std::string()},
            {"UserName", stack ? stack->UserName : std::string()},
            {"LoginType", score ? score->LoginType : std::string()},
            {"signedIn", score && !score->OwnerToken.empty()},
            {"FirebaseURL", score ? score->FirebaseURL : std::string()},
            {"leaderboard", rows}};
  });
}

}  // namespace pondra
