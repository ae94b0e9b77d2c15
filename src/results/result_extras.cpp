#include "results/result_extras.h"

#include <filesystem>

#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "match/gameplay.h"
#include "match/match_replay.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/platform_services.h"
#include "platform/core/world.h"

namespace pondra {

void AddResultExtras(Node& window, bool online) {
  Node* content = window.Find("Content");
  Node* extras = World::Current().Instantiate("MainMenu/ResultExtras", content ? content : &window, "Extras");
  if (!extras) return;
  MainScreen* menu = MainScreen::instace();
  if (Node* again = extras->Find("PlayAgain")) again->SetActive(!online && menu && menu->CanPlayAgain());
  BindButton(extras, "PlayAgain", [] {
    if (MainScreen* m = MainScreen::instace()) m->PlayAgain();
  });
  BindButton(extras, "DiceStats", [] {
    if (MainScreen* m = MainScreen::instace()) m->OpenDiceStatistics();
  });
  BindButton(extras, "SaveReplay", [] { SaveLastMatchLog(); });
  CentreShownButtons(*extras);
}

void CentreShownButtons(Node& row) {
  constexpr float kGap = 14;
  float width = 0;
  int shown = 0;
  for (auto& child : row.Children())
    if (child->ActiveSelf()) {
      width += child->size.x;
      ++shown;
    }
  if (shown == 0) return;
  float x = -(width + kGap * static_cast<float>(shown - 1)) / 2;
  for (auto& child : row.Children())
    if (child->ActiveSelf()) {
      child->anchoredPosition.x = x + child->size.x / 2;
      x += child->size.x + kGap;
    }
}

std::string SaveLastMatchLog() {
  MatchEngine* game = MatchEngine::Instance();
  if (!game) return {};
  World& world = World::Current();
  MatchLog log = game->Log;
  log.final = BoardIndices(*game);
  if (MainScreen* menu = MainScreen::instace())
    log.names = {menu->Player1Name, menu->Player2Name, menu->Player3Name, menu->Player4Name};
  // The first free "replays/match-N.json" of the data folder.
  const auto folder = world.DataFolder() / "replays";
  std::filesystem::path file;
  std::error_code ec;
  for (int n = 1;; ++n) {
    file = folder / ("match-" + std::to_string(n) + ".json");
    if (!std::filesystem::exists(file, ec)) break;
  }
  std::string error;
  if (!log.Save(file.string(), error)) {
    LogWarning("replay: " + file.string() + " could not be written: " + error);
    world.Platform().ShowToast("The replay could not be saved");
    return {};
  }
  // The player reads the file's name; where the data folder is goes to the log.
  LogInfo("replay: saved " + file.string());
  world.Platform().ShowToast("Replay saved: " + file.filename().string());
  return file.string();
}

}  // namespace pondra
