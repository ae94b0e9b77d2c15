#include "platform/console/scripted_input.h"

#include <cmath>
#include <vector>

#include "platform/core/draw_list.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
// Where a tap reaches `node`: its centre, else the first point of a grid over its box that no
// other target lies over. False when it is covered everywhere; `cover` is then what lies over
// its centre (null when nothing takes a tap there).
bool ReachablePoint(const World& world, const Node& node, Vec2& point, Node*& cover) {
  CanvasTransform t = ComputeCanvasTransform(node);
  float hw = node.size.x * std::abs(t.scale.x) / 2 * 0.9f;
  float hh = node.size.y * std::abs(t.scale.y) / 2 * 0.9f;
  constexpr int kSteps = 4;
  std::vector<Vec2> points{t.position};
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j)
      points.push_back({t.position.x - hw + 2 * hw * i / kSteps, t.position.y - hh + 2 * hh * j / kSteps});
  cover = HitTest(world, t.position);
  for (Vec2 p : points) {
    if (HitTest(world, p) == &node) {
      point = p;
      return true;
    }
  }
  return false;
}
}  // namespace

bool QueuePress(World& world, const std::string& path, std::string& error) {
  Node* node = world.Find(path);
  if (!node) {
    error = "no node at '" + path + "'";
    return false;
  }
  if (!node->button) {
    error = "'" + path + "' is not a button";
    return false;
  }
  if (!node->ActiveInHierarchy()) {
    error = "'" + path + "' is not active";
    return false;
  }
  if (!node->button->interactable) {
    error = "'" + path + "' is not interactable";
    return false;
  }
  if (!world.Input().UiEnabled()) {
    error = "input is switched off";
    return false;
  }
  // A press is a tap on the button, so whatever lies over it takes the tap, as on a phone.
  Vec2 point;
  Node* cover = nullptr;
  if (!ReachablePoint(world, *node, point, cover)) {
    error = "'" + path + "' is covered" + (cover ? " by '" + cover->Path() + "'" : std::string(": no tap reaches it"));
    return false;
  }
  world.Input().Queue(PointerDown{point});
  return true;
}

bool QueueTap(World& world, Vec2 canvasPoint, std::string& error) {
  if (!world.Input().UiEnabled()) {
    error = "input is switched off";
    return false;
  }
  // The point is not tested against the nodes here, so true means queued, not that something was
  // hit.
  world.Input().Queue(PointerDown{canvasPoint});
  return true;
}

bool QueueType(World& world, const std::string& path, const std::string& text, std::string& error) {
  Node* node = world.Find(path);
  if (!node || !node->inputField) {
    error = "no input field at '" + path + "'";
    return false;
  }
  if (!node->ActiveInHierarchy() || !node->inputField->editable) {
    error = "'" + path + "' cannot be typed into";
    return false;
  }
  world.Input().Queue(TypeNode{node->weak_from_this(), text});
  return true;
}

bool NodeCentre(World& world, const std::string& path, Vec2& centre, std::string& error) {
  Node* node = world.Find(path);
  if (!node || !node->ActiveInHierarchy()) {
    error = "no active node at '" + path + "'";
    return false;
  }
  // Needs only an active node, button or not, and queues nothing.
  centre = ComputeCanvasTransform(*node).position;
  return true;
}

}  // namespace pondra
