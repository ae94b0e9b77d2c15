/*
 * Runs the window in which a player picks a game size and then creates or joins a room. Configure
 * stores node paths, which Awake turns into references and button listeners, so Configure has to
 * come first. SelectGame records the choice in SelectModePlayer, and CreateGame and JoinGame pass
 * it to the main screen once the connection test succeeds.
 */
#include "frontend/create_or_join_game.h"

#include <nlohmann/json.hpp>

#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "online/multiplayer_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void CreateOrJoinGame::Configure(const nlohmann::json& params) {
  ReadSetting(params, "TwoPlayer", twoPath_);
  ReadSetting(params, "FourPlayer", fourPath_);
  ReadSetting(params, "CloseBtn", closePath_);
  ReadSetting(params, "CreateButton", createPath_);
  ReadSetting(params, "JoinButton", joinPath_);
  ReadSetting(params, "UnSelected", UnSelected);
  ReadSetting(params, "Selected", Selected);
  AppendTextSettings(params, "SelectTick", tickPaths_);
}

void CreateOrJoinGame::Awake() {
  Node& root = GetNode();
  auto find = [&](const std::string& path) {
    Node* n = path.empty() ? nullptr : root.Find(path);
    // An empty path means the part is left out on purpose; a path that finds nothing is logged.
    // Both give an empty reference.
    if (!path.empty() && !n) LogError("CreateOrJoinGame: the window has no '" + path + "'");
    return n ? n->AsRef() : Ref<Node>();
  };
  TwoPlayer = find(twoPath_);
  FourPlayer = find(fourPath_);
  CloseBtn = find(closePath_);
  CreateButton = find(createPath_);
  JoinButton = find(joinPath_);
  SelectTick.clear();
  // Missing ticks are stored as empty references, so index 0 stays the two-player tick and index 1
  // the four-player one.
  for (auto& p : tickPaths_) SelectTick.push_back(find(p));
  auto bind = [](const Ref<Node>& button, std::function<void()> action) {
    if (Node* b = button.Get(); b && b->button) b->button->AddListener(std::move(action));
  };
  bind(TwoPlayer, [this] { SelectGame(1); });
  bind(FourPlayer, [this] { SelectGame(2); });
  bind(CloseBtn, [this] { CloseButton(); });
  bind(CreateButton, [this] { CreateGame(); });
  bind(JoinButton, [this] { JoinGame(); });
}

// Mode 1 means two players and any other value four; the stored 1 or 2 is a choice, not a number
// of players.
void CreateOrJoinGame::SelectGame(int Mode) {
  auto tick = [&](std::size_t i, const std::string& picture) {
    if (i >= SelectTick.size()) return;
    if (Node* n = SelectTick[i].Get()) {
      if (!n->image) n->image.emplace();
      n->image->picture = picture;
    }
  };
  // Resetting all the ticks first leaves only the chosen one marked.
  for (std::size_t i = 0; i < SelectTick.size(); ++i) tick(i, UnSelected);
  SelectModePlayer = 1;
  if (Mode == 1) {
    SelectModePlayer = 1;
    tick(0, Selected);
  } else {
    SelectModePlayer = 2;
    tick(1, Selected);
  }
}

bool CreateOrJoinGame::Connected() {
  auto* rooms = MultiplayerManager::Instance();
  if (rooms && rooms->IsConnectedAndReady()) return true;
  // The reconnect is only requested here, so this press still fails and the player has to press
  // again.
  if (rooms) rooms->Reconnect();
  return false;
}

void CreateOrJoinGame::CreateGame() {
  if (!Connected()) return;
  // Exactly one flag is true: choice 1 passes true, false and choice 2 passes false, true.
  if (auto* menu = MainScreen::instace()) menu->GameCreateOrStartGame(SelectModePlayer == 1, SelectModePlayer != 1);
}

void CreateOrJoinGame::JoinGame() {
  if (!Connected()) return;
  if (auto* menu = MainScreen::instace()) menu->ShowJoinGamePanel(SelectModePlayer == 1, SelectModePlayer != 1);
}

void CreateOrJoinGame::CloseButton() { CloseTopWindow(); }

}  // namespace pondra
