#include "frontend/menu_layout.h"

#include <algorithm>

#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kWidest = 1440;  // the least canvas width for two columns (1280 tall: 9:8 and up)

// Where each part of the menu stands in two columns, left (-1) or right (+1) of the middle.
struct Spot {
  const char* path;
  float column;  // -1 left, +1 right
  float y;
  float scale;   // times the template's scale
};
const Spot kTwoColumns[] = {
    {"Profile", -1, 430, 1},          {"Title", -1, 290, 1},           {"Tagline", -1, 222, 1},
    {"Logo", -1, -90, 1.6f},          {"PlayVsComputer", 1, 300, 1.1f}, {"PlayLocalPlayer", 1, 170, 1.1f},
    {"PlayOnline", 1, 40, 1.1f},      {"PlayWithFriends", 1, -90, 1.1f}, {"Online", 1, -190, 1},
    {"DiceStats", 1, -270, 1.3f},
};
}  // namespace

void MenuLayout::Start() { Update(); }

// The menu's parts, kept with their template places as they appear (the dice statistics button
// is added by the menu when it starts).
bool MenuLayout::KeepNew() {
  bool added = false;
  for (const Spot& spot : kTwoColumns) {
    bool known = std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.path == spot.path; });
    if (known) continue;
    if (Node* n = GetNode().Find(spot.path)) {
      kept_.push_back({spot.path, n->AsRef(), n->anchoredPosition, n->localScale});
      added = true;
    }
  }
  return added;
}

void MenuLayout::Update() {
  float width = std::max(GetWorld().Platform().CanvasSize().x, 720.0f);
  if (!KeepNew() && width == laidOutFor_) return;
  laidOutFor_ = width;
  LayOut(width);
}

void MenuLayout::LayOut(float width) {
  bool twoColumns = width >= kWidest;
  float column = std::min(width / 4, 520.0f);
  for (const Kept& k : kept_) {
    Node* n = k.node.Get();
    if (!n) continue;
    n->anchoredPosition = k.position;
    n->localScale = k.scale;
    if (!twoColumns) continue;
    for (const Spot& spot : kTwoColumns)
      if (k.path == spot.path) {
        n->anchoredPosition = {spot.column * column, spot.y, k.position.z};
        n->localScale = {k.scale.x * spot.scale, k.scale.y * spot.scale, k.scale.z};
      }
  }
}

}  // namespace pondra
