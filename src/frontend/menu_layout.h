#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/core/ref.h"

namespace pondra {

class Node;

// Lays the main menu out for the shape of the screen. A 9:16 portrait screen keeps the
// template's column; a taller one spreads it over the height (the player's card to the top, the
// bottom bar to the bottom, a larger board picture). A landscape screen wide enough (9:8 and
// wider) uses its width: the player's card, the title and a larger board picture in a column on
// the left, the play buttons, the players online and the dice statistics in a column on the
// right, the bottom bar in the middle below.
//
// Template: {"type": "MenuLayout"} on the menu's node.
class MenuLayout : public Component {
 public:
  void Start() override;
  void Update() override;

 private:
  struct Kept {
    std::string path;
    Ref<Node> node;
    Vec3 position;
    Vec3 scale;
  };
  bool KeepNew();
  void LayOut(Vec2 size);

  std::vector<Kept> kept_;
  Vec2 laidOutFor_{0, 0};
};

}  // namespace pondra
