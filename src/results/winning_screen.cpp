#include "results/winning_screen.h"

#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "extras/share_screen_shot.h"
#include "frontend/main_screen.h"
#include "frontend/sounds_manager.h"
#include "frontend/ui_helpers.h"
#include "online/online_game_play.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void WinningScreen::Configure(const nlohmann::json& params) {
  ReadSetting(params, "Result", resultPath_);
  ReadSetting(params, "Kookari1", kookari1Path_);
  ReadSetting(params, "Kookari2", kookari2Path_);
  ReadSetting(params, "Red", Red);
  ReadSetting(params, "Yellow", Yellow);
  ReadSetting(params, "Blue", Blue);
  ReadSetting(params, "Green", Green);
  ReadSetting(params, "ResultText", ResultText);
}

void WinningScreen::Awake() {
  // A path that finds no node leaves its reference unset; ShowPicture skips unset ones.
  if (Node* n = GetNode().Find(resultPath_)) Result = n->AsRef();
  if (Node* n = GetNode().Find(kookari1Path_)) Kookari1 = n->AsRef();
  if (Node* n = GetNode().Find(kookari2Path_)) Kookari2 = n->AsRef();
}

void WinningScreen::Start() { DisplayResult(); }

void WinningScreen::ShowPicture(const std::string& picture) {
  for (Node* n : {Kookari1.Get(), Kookari2.Get()}) {
    if (!n) continue;
    // The image is created only when absent, so an existing one keeps its other settings.
    if (!n->image) n->image.emplace();
    n->image->picture = picture;
  }
}

void WinningScreen::DisplayResult() {
  auto* menu = MainScreen::instace();
  auto* score = ScoreManager::instace();
  if (OnlineMatch) {
    auto* online = OnlineGamePlay::Instance();
    int pawn = online ? online->PawnNumber : 0;
    ShowPicture(pawn == 2 ? Yellow : pawn == 3 ? Blue : pawn == 4 ? Green : Red);
    SetLabel(Result.Get(), ResultText ? "YOU WIN" : "YOU LOSE");
  } else {
    const std::string kookari = score ? score->KookariName : std::string();
    if (menu && menu->IsComputer)
      ShowPicture(Red);
    else if (kookari == "Red" || kookari == "Yellow" || kookari == "Blue" || kookari == "Green")
      ShowPicture(kookari == "Red" ? Red : kookari == "Yellow" ? Yellow : kookari == "Blue" ? Blue : Green);
    if (score && !score->PlayerNameArray.empty())
      SetLabel(Result.Get(), score->PlayerNameArray.front() + " WIN");
    else
      LogWarning("result screen opened with no finishing order");
  }
  ShowFinish(score ? score->PlayerNameArray : std::vector<std::string>(),
             menu && !OnlineMatch && score ? score->KookariName : std::string());
  if (score) score->ClearFinishingOrder();
  if (auto* sounds = SoundsManager::instance()) sounds->PlayCheerSound();
}

void WinningScreen::ShowFinish(const std::vector<std::string>& order, const std::string& winnerColour) {
  // The finishing order, first finisher first, and the winner's colour where the screen has
  // room for it (the lose screen).
  std::string line;
  for (std::size_t i = 0; i < order.size(); ++i) line += (i ? "    " : "") + std::to_string(i + 1) + ". " + order[i];
  SetLabel(GetNode().Find("Content/Order"), line);
  Node* winner = GetNode().Find("Content/Winner");
  if (winner && winner->image) {
    const std::string& picture = winnerColour == "Yellow"  ? Yellow
                                 : winnerColour == "Blue"  ? Blue
                                 : winnerColour == "Green" ? Green
                                                           : Red;
    winner->image->picture = picture;
  }
}

void WinningScreen::ShareResult() {
  if (auto* share = ShareScreenShot::Instance())
    share->takeScreenShotAndShare();
  else
    LogWarning("no screenshot sharing in this scene");
}

}  // namespace pondra
