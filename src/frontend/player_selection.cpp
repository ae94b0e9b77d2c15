#include "frontend/player_selection.h"

#include <nlohmann/json.hpp>

#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "platform/core/component_settings.h"

namespace pondra {

void PlayerSelection::Configure(const nlohmann::json& params) {
  ReadSetting(params, "TwoPlayerNotRound", TwoPlayerNotRound);
  ReadSetting(params, "TwoPlayerRound", TwoPlayerRound);
  ReadSetting(params, "ThreePlayerNotRound", ThreePlayerNotRound);
  ReadSetting(params, "ThreePlayerRound", ThreePlayerRound);
  ReadSetting(params, "FourPlayerNotRound", FourPlayerNotRound);
  ReadSetting(params, "FourPlayerRound", FourPlayerRound);
  std::string colour;
  ReadSetting(params, "CaptionOnSelected", colour);
  if (!colour.empty()) Color::Parse(colour, CaptionOnSelected);
  colour.clear();
  ReadSetting(params, "CaptionOnUnselected", colour);
  if (!colour.empty()) Color::Parse(colour, CaptionOnUnselected);
}

void PlayerSelection::Awake() {
  RegisterAsInstance();
  const std::pair<const char*, Ref<Node>*> parts[] = {
      {"Content/Counts/TwoPlayer", &TwoPlayer},   {"Content/Counts/ThreePlayer", &ThreePlayer},
      {"Content/Counts/FourPlayer", &FourPlayer}, {"Content/Close", &Back},
      {"Content/GameStart", &GameStart},          {"Content/TwoPlayer", &TwoObject},
      {"Content/ThreePlayer", &ThreeObject},      {"Content/FourPlayer", &FourObject},
  };
  for (auto& [path, field] : parts)
    if (Node* n = GetNode().Find(path)) *field = n->AsRef();
  BindButton(&GetNode(), "Content/Counts/TwoPlayer", [this] { SelectTwoPlayer(); });
  BindButton(&GetNode(), "Content/Counts/ThreePlayer", [this] { SelectThreePlayer(); });
  BindButton(&GetNode(), "Content/Counts/FourPlayer", [this] { SelectFourPlayer(); });
  BindButton(&GetNode(), "Content/Close", CloseTopWindow);
  BindButton(&GetNode(), "Content/GameStart", [this] { GameStartMethod(); });
  if (auto* menu = MainScreen::instace(); menu && menu->IsComputer) FixComputerNames();
}

// Fills the three groups up front, so changing the count later needs no renaming. The two-player
// group gets "You" and "CPU1"; the four-player group runs on to "CPU3".
void PlayerSelection::FixComputerNames() {
  static const char* names[] = {"You", "CPU1", "CPU2", "CPU3"};
  const std::pair<Ref<Node>*, int> groups[] = {{&TwoObject, 2}, {&ThreeObject, 3}, {&FourObject, 4}};
  for (auto& [group, count] : groups) {
    Node* g = group->Get();
    if (!g) continue;
    for (int i = 0; i < count; ++i) {
      // Template nodes count from 1 and the names from 0: i = 1 writes "CPU1" into Player2.
      Node* field = g->Find("Player" + std::to_string(i + 1) + "/InputField");
      if (!field || !field->inputField) continue;
      field->inputField->editable = false;
      field->inputField->text = names[i];
    }
  }
}

void PlayerSelection::Select(int players) {
  TwoPlayerSelected = ThreePlayerSelected = FourPlayerSelected = false;
  const struct {
    Ref<Node>* button;
    Ref<Node>* group;
    const std::string* unselected;
  } all[] = {{&TwoPlayer, &TwoObject, &TwoPlayerNotRound},
             {&ThreePlayer, &ThreeObject, &ThreePlayerNotRound},
             {&FourPlayer, &FourObject, &FourPlayerNotRound}};
  auto caption = [](Node* button, Color colour) {
    if (Node* c = button ? button->Find("Caption") : nullptr; c && c->text) c->text->color = colour;
  };
  for (auto& c : all) {
    if (Node* g = c.group->Get()) g->SetActive(false);
    if (Node* b = c.button->Get(); b && b->image) b->image->picture = *c.unselected;
    caption(c.button->Get(), CaptionOnUnselected);
  }
  int i = players - 2;
  const std::string* selected[] = {&TwoPlayerRound, &ThreePlayerRound, &FourPlayerRound};
  if (Node* b = all[i].button->Get(); b && b->image) b->image->picture = *selected[i];
  caption(all[i].button->Get(), CaptionOnSelected);
  (players == 2 ? TwoPlayerSelected : players == 3 ? ThreePlayerSelected : FourPlayerSelected) = true;
  if (Node* g = all[i].group->Get()) g->SetActive(true);
}

void PlayerSelection::GameStartMethod() {
  auto* menu = MainScreen::instace();
  if (!menu) return;
  // Read at the press, not remembered from Awake, so the menu's current kind decides. If no count
  // was pressed, the flags' initial values start a two-player match.
  const bool computer = menu->IsComputer;
  if (TwoPlayerSelected)
    computer ? menu->AndroidTwoPlayerSelect() : menu->TwoPlayerSelect();
  else if (ThreePlayerSelected)
    computer ? menu->AndroidThreePlayerSelect() : menu->ThreePlayerSelect();
  else if (FourPlayerSelected)
    computer ? menu->AndroidFourPlayerSelect() : menu->FourPlayerSelect();
}

}  // namespace pondra
