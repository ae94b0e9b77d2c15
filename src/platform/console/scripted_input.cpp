/*
 * Checks a scripted press, tap or text against the world and, if it passes, queues it on
 * world.Input(); the input is not carried out here. The checks stop at the first one that fails
 * and error names that reason, while on success error is left untouched.
 */
#include "platform/console/scripted_input.h"

#include "platform/core/draw_list.h"
#include "platform/core/world.h"

namespace pondra {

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
  // A weak pointer goes into the queue, so the waiting press does not keep alive a node destroyed
  // before it is handled.
  world.Input().Queue(PressNode{node->weak_from_this()});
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
