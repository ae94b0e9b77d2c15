#pragma once
// The colour choice of a random online match ("MainMenu/Select Player"): a colour for the own
// tokens, then the room size, which starts the search for a room.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// Template: {"type": "SelectMode", "Red"/"Yellow"/"Blue"/"Green": paths, "SelectTick": [four
// paths: red, yellow, blue, green], "TwoPlayer", "FourPlayer", "CloseBtn": paths,
// "UnSelected", "Selected": pictures}.
class SelectMode : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  void SelectColour(int Pawn);  // 1 red, 2 yellow, 3 blue, 4 green
  void StartGame(int Mode);     // 1: two players, anything else: four
  void CloseButton();

  int SelectPawn = 1;
  Ref<Node> Red, Green, Yellow, Blue, TwoPlayer, FourPlayer, CloseBtn;
  std::vector<Ref<Node>> SelectTick;
  std::string UnSelected = "count_unselected", Selected = "count_selected";

 private:
  std::string paths_[7];
  std::vector<std::string> tickPaths_;
};

}  // namespace pondra
