/*
 * Flattens the scene and persistent trees into one list sorted by layer, and finds the node under
 * a point by searching that list from its end. Walk goes depth first, handing each node's
 * transform and layer down to its children. The sort must be stable, since tree order decides
 * between equal layers. HitTest builds its own list through BuildDrawList, so taps follow the
 * drawing order.
 */
#include "platform/core/draw_list.h"

#include <algorithm>
#include <cmath>

#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

CanvasTransform Combine(const CanvasTransform& parent, const Node& node) {
  float r = parent.rotation * kDegToRad;
  // The offset is scaled and then turned by the parent. With a parent at (10, 0), rotated 90
  // degrees at scale 2, a child at (3, 0) has lx = 6 and lands at (10, 6).
  float lx = (node.anchoredPosition.x + node.drawOffset.x) * parent.scale.x;
  float ly = (node.anchoredPosition.y + node.drawOffset.y) * parent.scale.y;
  CanvasTransform t;
  t.position = {parent.position.x + lx * std::cos(r) - ly * std::sin(r), parent.position.y + lx * std::sin(r) + ly * std::cos(r)};
  t.rotation = parent.rotation + node.rotationZ;
  t.scale = {parent.scale.x * node.localScale.x * node.drawScale, parent.scale.y * node.localScale.y * node.drawScale};
  return t;
}

void Walk(const Node& node, const CanvasTransform& parentTransform, int parentLayer, std::vector<DrawItem>& out) {
  // Returning here leaves out the whole subtree, not just this node.
  if (!node.ActiveSelf() || node.IsDestroyed()) return;
  CanvasTransform t = Combine(parentTransform, node);
  // raisedLayer wins over drawLayer; a node with neither inherits the layer passed down.
  int layer = node.raisedLayer ? *node.raisedLayer : node.drawLayer ? *node.drawLayer : parentLayer;
  if (!node.layerGroup) {
    out.push_back({&node, t, layer});
    for (auto& child : node.Children()) Walk(*child, t, layer, out);
    return;
  }
  // Sorted among itself, then handed up as one block at the group's layer: the outer stable
  // sort keeps equal layers in order, so the block stays whole.
  std::vector<DrawItem> group{{&node, t, layer}};
  for (auto& child : node.Children()) Walk(*child, t, layer, group);
  std::stable_sort(group.begin(), group.end(), [](const DrawItem& a, const DrawItem& b) { return a.layer < b.layer; });
  // The child's own layer is dropped here. In a group at layer 2, a child at layer 5 comes last
  // within the group but leaves with layer 2, so an outside node at layer 3 still covers it.
  for (auto& item : group) out.push_back({item.node, item.transform, layer});
}

bool Contains(const DrawItem& item, Vec2 p) {
  const Node& n = *item.node;
  float dx = p.x - item.transform.position.x;
  float dy = p.y - item.transform.position.y;
  if (n.tapArea && n.tapArea->enabled) {
    // The larger scale keeps the area a circle, and abs allows for mirrored nodes: radius 10 at
    // scale (1, -2) gives 20.
    float radius = n.tapArea->radius * std::max(std::abs(item.transform.scale.x), std::abs(item.transform.scale.y));
    // A miss does not end the test, as the node may still be hit through its image, button or
    // input field.
    if (dx * dx + dy * dy <= radius * radius) return true;
  }
  // A dialog's backdrop covers the whole canvas, however wide the window makes it.
  if (n.image && n.image->raycastTarget && n.image->picture == "backdrop") return true;
  bool rectTarget = n.button || n.inputField || (n.image && n.image->raycastTarget);
  if (!rectTarget) return false;
  float hw = n.size.x * std::abs(item.transform.scale.x) / 2;
  float hh = n.size.y * std::abs(item.transform.scale.y) / 2;
  return std::abs(dx) <= hw && std::abs(dy) <= hh;
}
}  // namespace

CanvasTransform ComputeCanvasTransform(const Node& node) {
  std::vector<const Node*> chain;
  for (const Node* n = &node; n; n = n->Parent()) chain.push_back(n);
  CanvasTransform t;
  // The chain was gathered from the node upwards, so it is applied in reverse: each step needs its
  // parent's finished transform.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) t = Combine(t, **it);
  return t;
}

void BuildDrawList(const World& world, DrawList& out) {
  out.items.clear();
  CanvasTransform origin;
  for (auto& child : world.SceneRoot().Children()) Walk(*child, origin, 0, out.items);
  for (auto& child : world.PersistentRoot().Children()) Walk(*child, origin, 0, out.items);
  std::stable_sort(out.items.begin(), out.items.end(), [](const DrawItem& a, const DrawItem& b) { return a.layer < b.layer; });
}

Node* HitTest(const World& world, Vec2 canvasPoint) {
  DrawList list;
  BuildDrawList(world, list);
  for (auto it = list.items.rbegin(); it != list.items.rend(); ++it)
    if (Contains(*it, canvasPoint)) return const_cast<Node*>(it->node);
  return nullptr;
}

}  // namespace pondra
