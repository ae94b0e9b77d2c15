#include "app/console_frontend.h"

#include "accounts/score_manager.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "platform/console/script_console.h"

namespace pondra {

using nlohmann::json;

void AddFrontendConsoleCommands(ScriptConsole& console) {
  console.AddStateSection("stack", [](World&) {
    json names = json::array();
    if (auto* stack = StackManager::Instance())
      for (auto& window : stack->stack) names.push_back(window ? json(window->Name()) : json(nullptr));
    return names;
  });
  console.AddStateSection("menu", [](World&) -> json {
    auto* menu = MainScreen::instace();
    if (!menu) return nullptr;
    return {{"IsOnline", menu->IsOnline},       {"IsComputer", menu->IsComputer},   {"Player1Name", menu->Player1Name},
            {"Player2Name", menu->Player2Name}, {"Player3Name", menu->Player3Name}, {"Player4Name", menu->Player4Name}};
  });
  console.AddStateSection("score", [](World&) -> json {
    auto* score = ScoreManager::instace();
    if (!score) return nullptr;
    return {{"TwoPlayer", score->TwoPlayer},     {"ThreePlayer", score->ThreePlayer},
            {"FourPlayer", score->FourPlayer},   {"PlayerNameArray", score->PlayerNameArray},
            {"KookariName", score->KookariName}, {"WinningHands", score->WinningHands},
            {"LosingHands", score->LosingHands}};
  });
}

}  // namespace pondra
