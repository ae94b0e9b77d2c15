/*
 * Takes a token colour and a room size and passes both to the main menu, which starts the random
 * online match. Configure reads node paths from the template, Awake turns them into Refs and binds
 * the buttons, and SelectColour keeps the choice in SelectPawn until StartGame uses it.
 */
#include "frontend/select_mode.h"

#include <nlohmann/json.hpp>

#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "online/multiplayer_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// The order is shared with paths_ and with the refs table in Awake, and the first four follow the
// pawn numbers 1 to 4. Reordering one means reordering the others.
const char* kKeys[7] = {"Red", "Yellow", "Blue", "Green", "TwoPlayer", "FourPlayer", "CloseBtn"};
}

void SelectMode::Configure(const nlohmann::json& params) {
  for (int i = 0; i < 7; ++i) ReadSetting(params, kKeys[i], paths_[i]);
  ReadSetting(params, "UnSelected", UnSelected);
  ReadSetting(params, "Selected", Selected);
  AppendTextSettings(params, "SelectTick", tickPaths_);
}

void SelectMode::Awake() {
  Node& root = GetNode();
  // An empty path means the template left the part out and is accepted silently; a path that finds
  // nothing is logged. Both give an empty Ref.
  auto find = [&](const std::string& path) {
    Node* n = path.empty() ? nullptr : root.Find(path);
    if (!path.empty() && !n) LogError("SelectMode: the window has no '" + path + "'");
    return n ? n->AsRef() : Ref<Node>();
  };
  Ref<Node>* refs[7] = {&Red, &Yellow, &Blue, &Green, &TwoPlayer, &FourPlayer, &CloseBtn};
  for (int i = 0; i < 7; ++i) *refs[i] = find(paths_[i]);
  // Ticks not found are pushed as empty Refs, so that a position in SelectTick still matches its
  // colour.
  for (auto& p : tickPaths_) SelectTick.push_back(find(p));
  auto bind = [](const Ref<Node>& button, std::function<void()> action) {
    if (Node* b = button.Get(); b && b->button) b->button->AddListener(std::move(action));
  };
  for (int pawn = 1; pawn <= 4; ++pawn) bind(*refs[pawn - 1], [this, pawn] { SelectColour(pawn); });
  bind(TwoPlayer, [this] { StartGame(1); });
  bind(FourPlayer, [this] { StartGame(2); });
  bind(CloseBtn, [this] { CloseButton(); });
}

void SelectMode::SelectColour(int Pawn) {
  for (auto& tick : SelectTick)
    if (Node* n = tick.Get()) {
      // Also what lets the last line of this method use the chosen tick's image without a check.
      if (!n->image) n->image.emplace();
      n->image->picture = UnSelected;
    }
  // A number outside 1 to 4 falls back to pawn 1 with no tick lit.
  SelectPawn = 1;
  if (Pawn < 1 || Pawn > 4) return;
  SelectPawn = Pawn;
  auto i = static_cast<std::size_t>(Pawn - 1);
  if (i < SelectTick.size())
    if (Node* n = SelectTick[i].Get()) n->image->picture = Selected;
}

void SelectMode::StartGame(int Mode) {
  auto* rooms = MultiplayerManager::Instance();
  // The window stays open while the reconnect runs, so the chosen colour is kept for another
  // press.
  if (!rooms || !rooms->IsConnectedAndReady()) {
    if (rooms) rooms->Reconnect();
    return;
  }
  if (auto* menu = MainScreen::instace()) menu->OnlineMultiPlayer(Mode == 1, Mode != 1, SelectPawn);
}

void SelectMode::CloseButton() { CloseTopWindow(); }

}  // namespace pondra
