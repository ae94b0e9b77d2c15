#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/core/ref.h"

namespace pondra {

class MatchEngine;
class Node;

// Lays the board window out for the shape of the screen (`PlatformServices::CanvasSize`).
// A 9:16 portrait screen keeps the layout of its template: the board across the width, two
// seats' blocks (avatar, name plate, die) above it and two below, the turn prompt and the booster
// at the bottom. A taller portrait screen (to 21:9) keeps the board across the width and spreads
// the rest into the extra height: the top bar to the top, the seats' blocks away from the board,
// the prompt and the booster to the bottom. A screen wider than tall has a layout of its own: the
// board at the full height, each seat's block beside its corner of the board (avatar and name
// plate, then its large die next to the board), the turn prompt under the die of the seat to
// play, the top bar and the booster in the top corners. Only the looks move: the board's own
// units (tokens, squares) are untouched.
//
// Template: {"type": "BoardLayout"} on the board window's root.
class BoardLayout : public Component {
 public:
  void Start() override;
  void Update() override;

  // The canvas size the layout was last made for ({0, 0} before the first).
  Vec2 LaidOutFor() const { return laidOutFor_; }

 private:
  struct Kept {
    Ref<Node> node;
    Vec3 position;
    Vec2 size;
    Vec3 scale;
  };
  void Keep(const std::string& path);
  void RestoreTemplate();
  void LayOutTall(float height);
  void LayOutSideways(float width, float height);
  void Place(const std::string& path, Vec2 at, Vec2 size = {0, 0});
  void Raise(const std::string& path, float by);
  void PromptAtTurn();

  std::vector<Kept> kept_;
  Vec2 laidOutFor_{0, 0};
  bool sideways_ = false;
  std::array<Vec2, 4> promptAt_{};  // sideways: the turn prompt under each seat's die
  MatchEngine* engine_ = nullptr;
};

}  // namespace pondra
