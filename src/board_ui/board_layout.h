#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math_types.h"
#include "platform/core/ref.h"

namespace pondra {

class Node;

// Lays the board window out for the shape of the screen. On a phone-shaped canvas the window
// keeps the layout of its template: the board across the width, two seats' panels above it and
// two below. On a canvas wider than tall the board fills the height and the seats' panels stand
// in a column on each side (the left-hand seats on the left), with the top bar in the corners.
// Only the looks move: the board's own units (tokens, squares, the arrow) are untouched.
//
// Template: {"type": "BoardLayout"} on the board window's root.
class BoardLayout : public Component {
 public:
  void Start() override;
  void Update() override;

  // The canvas width the layout was last made for (0 before the first).
  float LaidOutFor() const { return laidOutFor_; }

 private:
  struct Kept {
    Ref<Node> node;
    Vec3 position;
    Vec2 size;
    Vec3 scale;
  };
  void Keep(const std::string& path);
  void RestoreTemplate();
  void LayOutSideways(float canvasWidth);
  void Place(const std::string& path, Vec2 at, Vec2 size = {0, 0});

  std::vector<Kept> kept_;
  float laidOutFor_ = 0;
};

}  // namespace pondra
