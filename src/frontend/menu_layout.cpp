#include "frontend/menu_layout.h"

#include <algorithm>

#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kWidest = 1440;  // the least canvas width for two columns (1280 tall: 9:8 and up)

// Where each part of the menu stands: in two columns (left -1 or right +1 of the middle, at a
// height, grown), and on a portrait screen taller than 9:16 (moved up by a share of the extra
// height, grown by a share of it per 1000 units).
struct Spot {
  const char* path;
  float column;
  float y;
  float scale;
  float tallShare;
  float tallGrowth;
};
const Spot kSpots[] = {
    {"Profile", -1, 430, 1, 0.45f, 0},
    {"Title", -1, 290, 1, 0.3f, 0},
    {"Tagline", -1, 222, 1, 0.3f, 0},
    {"Logo", -1, -40, 1.7f, 0.12f, 0.8f},
    {"PlayVsComputer", 1, 300, 1.1f, -0.08f, 0},
    {"PlayLocalPlayer", 1, 170, 1.1f, -0.12f, 0},
    {"PlayOnline", 1, 40, 1.1f, -0.16f, 0},
    {"PlayWithFriends", 1, -90, 1.1f, -0.2f, 0},
    {"Online", 1, -190, 1, -0.25f, 0},
    {"DiceStats", 1, -270, 1.3f, -0.25f, 0},
    {"Replays", 1, -350, 1.3f, 0.12f, 0},
    {"BottomBar", 0, -572, 1, -0.5f, 0},
};
}  // namespace

void MenuLayout::Start() { Update(); }

// The menu's parts, kept with their template places as they appear (the dice statistics and
// replays buttons are added by the menu when it starts).
bool MenuLayout::KeepNew() {
  bool added = false;
  for (const Spot& spot : kSpots) {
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
  Vec2 canvas = GetWorld().Platform().CanvasSize();
  Vec2 size{std::max(canvas.x, 720.0f), std::max(canvas.y, 1280.0f)};
  if (!KeepNew() && size.x == laidOutFor_.x && size.y == laidOutFor_.y) return;
  laidOutFor_ = size;
  LayOut(size);
}

void MenuLayout::LayOut(Vec2 size) {
  bool twoColumns = size.x >= kWidest;
  float column = std::min(size.x / 4, 520.0f);
  float extra = size.x < size.y ? size.y - 1280 : 0;
  for (const Kept& k : kept_) {
    Node* n = k.node.Get();
    if (!n) continue;
    n->anchoredPosition = k.position;
    n->localScale = k.scale;
    for (const Spot& spot : kSpots) {
      if (k.path != spot.path) continue;
      float grow = 1;
      if (twoColumns) {
        n->anchoredPosition = {spot.column * column, spot.y, k.position.z};
        grow = spot.scale;
      } else if (extra > 0) {
        n->anchoredPosition.y += spot.tallShare * extra;
        grow = 1 + spot.tallGrowth * extra / 1000;
      }
      n->localScale = {k.scale.x * grow, k.scale.y * grow, k.scale.z};
    }
  }
}

}  // namespace pondra
