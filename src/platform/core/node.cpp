/*
 * Keeps the scene tree consistent: who is whose child, in what order, and which nodes are active
 * in the hierarchy. Parents own their children through shared pointers, and a child points back
 * with a plain pointer. SetActive and SetParent both end in RefreshActiveInHierarchy, which
 * carries the new state down the subtree and tells the world about each node whose state flipped.
 * Find and Path translate between nodes and slash-separated names.
 */
#include "platform/core/node.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

Node::Node(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

Node::~Node() = default;

bool Node::ComponentDestroyed(const Component& c) { return c.IsDestroyed(); }

// The own active flag is written directly, without a refresh, so activeInHierarchy_ keeps its
// value and the world hears nothing. The raised layer, draw offset, draw scale and ambient flag
// are not copied.
void Node::CopyLooksFrom(const Node& other) {
  name_ = other.name_;
  tag_ = other.tag_;
  activeSelf_ = other.activeSelf_;
  anchoredPosition = other.anchoredPosition;
  rotationZ = other.rotationZ;
  localScale = other.localScale;
  size = other.size;
  image = other.image;
  text = other.text;
  button = other.button;
  inputField = other.inputField;
  tapArea = other.tapArea;
  drawLayer = other.drawLayer;
  layerGroup = other.layerGroup;
}

// A node without a parent counts as having an inactive one, so switching it on here does not make
// it active in the hierarchy.
void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  bool parentActive = parent_ && parent_->activeInHierarchy_;
  RefreshActiveInHierarchy(parentActive);
}

// Activation is reported from the top down and deactivation from the bottom up, so a parent is
// announced before its children when going on and after them when going off.
void Node::RefreshActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_ && !destroyed_;
  bool changed = now != activeInHierarchy_;
  activeInHierarchy_ = now;
  if (changed && now) world_->OnActiveInHierarchyChanged(*this, true);
  // Copy: enabling a component may add children.
  auto children = children_;
  for (auto& child : children) child->RefreshActiveInHierarchy(now);
  if (changed && !now) world_->OnActiveInHierarchyChanged(*this, false);
}

void Node::SetParent(Node* parent) {
  if (!parent) parent = &world_->SceneRoot();
  // Already under this parent: the node keeps its place among its siblings and does not move to
  // the end.
  if (parent == parent_) return;
  for (Node* p = parent; p; p = p->parent_)
    if (p == this) return;  // never under its own subtree
  // The old parent's list may hold the last owning pointer; this one keeps the node alive between
  // the erase and the push.
  std::shared_ptr<Node> self = shared_from_this();
  if (parent_) std::erase_if(parent_->children_, [&](const std::shared_ptr<Node>& c) { return c.get() == this; });
  parent_ = parent;
  parent->children_.push_back(self);
  RefreshActiveInHierarchy(parent->activeInHierarchy_);
}

void Node::SetSiblingIndex(std::size_t index) {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
  if (it == siblings.end()) return;
  auto self = *it;
  siblings.erase(it);
  // The index counts places after the node has been taken out. With A, B, C, moving A to 2 gives
  // B, C, A; larger values also mean the end.
  index = std::min(index, siblings.size());
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), self);
}

std::size_t Node::SiblingIndex() const {
  if (!parent_) return 0;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
  return static_cast<std::size_t>(it - siblings.begin());
}

Node* Node::Find(const std::string& path) const {
  const Node* current = this;
  std::size_t start = 0;
  while (current && start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // Empty steps are skipped, so "a//b" finds the same node as "a/b", and an empty path returns
    // this node.
    if (!part.empty()) {
      const Node* next = nullptr;
      for (auto& child : current->children_)
        if (child->name_ == part && !child->destroyed_) {
          next = child.get();
          break;
        }
      current = next;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Node*>(current);
}

std::string Node::Path() const {
  std::string path = name_;
  // Stops before the topmost ancestor, so the root's name is left out unless the path is asked of
  // the root itself.
  for (const Node* p = parent_; p && p->parent_; p = p->parent_) path = p->name_ + "/" + path;
  return path;
}

void Node::AttachComponent(std::shared_ptr<Component> component) {
  // The back pointer is set before the world is told, so the component already knows its node by
  // then.
  component->node_ = this;
  components_.push_back(component);
  world_->OnComponentAttached(*this, *component);
}

}  // namespace pondra
