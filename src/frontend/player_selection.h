#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The offline set-up window: how many players (two, three or four) and their names. Against
// the computer the names are fixed ("You", "CPU1"...) and cannot be edited.
class PlayerSelection : public Component, public ClassInstance<PlayerSelection> {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  void SelectTwoPlayer() { Select(2); }
  void SelectThreePlayer() { Select(3); }
  void SelectFourPlayer() { Select(4); }
  // Starts the match of the first selected count (two, three, four) in the chosen kind.
  void GameStartMethod();

  // The unselected and selected looks of the three count buttons (picture names).
  std::string TwoPlayerNotRound = "count_unselected", TwoPlayerRound = "count_selected";
  std::string ThreePlayerNotRound = "count_unselected", ThreePlayerRound = "count_selected";
  std::string FourPlayerNotRound = "count_unselected", FourPlayerRound = "count_selected";
  // The "Players" caption under a count: light on the chosen (green) look, grey on the others.
  Color CaptionOnSelected{255, 255, 255, 255}, CaptionOnUnselected{107, 122, 140, 255};
  Ref<Node> TwoPlayer, ThreePlayer, FourPlayer, Back, GameStart;
  Ref<Node> TwoObject, ThreeObject, FourObject;
  bool TwoPlayerSelected = true;
  bool ThreePlayerSelected = false;
  bool FourPlayerSelected = false;

 private:
  void Select(int players);
  void FixComputerNames();
};

}  // namespace pondra
