#pragma once

#include <vector>

#include "platform/core/math_types.h"

namespace pondra {

class Node;
class World;

// Where a node ends up on the canvas after all of its ancestors' positions, rotations and scales.
struct CanvasTransform {
  Vec2 position;       // canvas units, origin at the centre, y up
  float rotation = 0;  // degrees, anticlockwise
  Vec2 scale{1, 1};
};

struct DrawItem {
  const Node* node;
  CanvasTransform transform;
  int layer;
};

// The active nodes in draw order: by draw layer (a node's own override, else its nearest
// ancestor's, else 0), then by tree order. Later items are drawn over earlier ones. A node with
// `layerGroup` sorts its subtree by layer among itself and takes part in the outer order as one
// block at its own layer (`layer` then holds that block's layer).
struct DrawList {
  std::vector<DrawItem> items;
};

void BuildDrawList(const World& world, DrawList& out);
CanvasTransform ComputeCanvasTransform(const Node& node);
// The node a pointer-down at `canvasPoint` reaches: the topmost in draw order whose button,
// input field, enabled tap area (circle) or raycast-target image contains the point.
Node* HitTest(const World& world, Vec2 canvasPoint);

}  // namespace pondra
