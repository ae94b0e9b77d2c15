#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math_types.h"
#include "platform/core/ref.h"

namespace pondra {

class Component;
class World;

// Optional parts of a node. A node has at most one of each.
struct Image {
  std::string picture;  // picture name, drawn by the renderer ("" = plain coloured rectangle)
  Color color;
  float fillAmount = 1;        // 0..1, radial fill clockwise from the top
  bool raycastTarget = false;  // swallows pointer-downs (dialog backdrops)
};

enum class TextAlign { Left, Center, Right };

struct Text {
  std::string text;
  int fontSize = 28;
  Color color{20, 20, 20, 255};
  TextAlign align = TextAlign::Center;
  bool wrap = true;
  bool bold = false;
  bool ellipsize = false;  // unwrapped text wider than its box is cut, and ends in "…"
  int shrinkTo = 0;        // > 0: unwrapped text wider than its box is drawn smaller, down to this size, to fit
};

struct Button {
  bool interactable = true;
  bool fadesWhenOff = true;  // drawn faded while not interactable (a die keeps its face bright)
  std::vector<std::function<void()>> onClick;
  // Run by a tap on the button while it is not interactable (it can say why it does nothing).
  std::vector<std::function<void()>> onRefused;
  void AddListener(std::function<void()> handler) { onClick.push_back(std::move(handler)); }
  void RemoveAllListeners() { onClick.clear(); }
};

struct InputField {
  std::string text;
  std::string placeholder;
  bool editable = true;
  int characterLimit = 0;  // 0 = unlimited
  bool password = false;   // drawn as dots; the text itself is kept as typed
  std::vector<std::function<void(const std::string&)>> onValueChanged;
  std::vector<std::function<void(const std::string&)>> onEndEdit;
};

struct TapArea {
  float radius = 20;
  bool enabled = true;
};

// One object of the scene tree: a window, a board, a token, a label.
class Node : public std::enable_shared_from_this<Node> {
 public:
  Node(World& world, std::string name);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  World& GetWorld() const { return *world_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }

  // Active flags: own, and in the hierarchy (own and every ancestor's).
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Node* Parent() const { return parent_; }
  const std::vector<std::shared_ptr<Node>>& Children() const { return children_; }
  Node* Child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  std::size_t ChildCount() const { return children_.size(); }
  // Moves this node under `parent` as its last child (nullptr: the active scene's root).
  void SetParent(Node* parent);
  void SetSiblingIndex(std::size_t index);
  std::size_t SiblingIndex() const;
  // "Content/YES": a path of child names below this node; nullptr when any step is missing.
  Node* Find(const std::string& path) const;
  std::string Path() const;  // names from the scene root, for messages

  Vec3 anchoredPosition;
  float rotationZ = 0;  // degrees, anticlockwise
  Vec3 localScale{1, 1, 1};
  Vec2 size{100, 100};  // width, height in canvas units (for drawing and hit tests)

  std::optional<Image> image;
  std::optional<Text> text;
  std::optional<Button> button;
  std::optional<InputField> inputField;
  std::optional<TapArea> tapArea;
  std::optional<int> drawLayer;  // overrides the draw layer for this subtree
  // Looks only, never part of the game's state: a layer that wins over `drawLayer` while set
  // (a token moving over the others) and an offset from the anchored position (a hop, an arc).
  std::optional<int> raisedLayer;
  Vec2 drawOffset;
  float drawScale = 1;
  // Looks: this node's movement and colour are decoration (a bob, a pulse), which the window
  // may show at a lower frame rate while nothing else changes.
  bool ambient = false;
  // The draw layers inside this subtree order it among itself only: the subtree is drawn as one
  // block at this node's own place, so a window opened later still covers all of it (and takes
  // the taps), whatever layers its parts use.
  bool layerGroup = false;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  void AttachComponent(std::shared_ptr<Component> component);
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !ComponentDestroyed(*c)) return t;
    return nullptr;
  }
  template <class T>
  Ref<T> GetComponentRef() const {
    for (auto& c : components_)
      if (auto t = std::dynamic_pointer_cast<T>(c); t && !ComponentDestroyed(*c)) return Ref<T>(t);
    return {};
  }
  template <class T>
  T* GetComponentInChildren() const;
  const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

  // Copies name, tag, own active flag, transform, size, parts and draw settings; not children
  // or components. Templates are instantiated this way from their prepared copies.
  void CopyLooksFrom(const Node& other);

  bool IsDestroyed() const { return destroyed_; }
  bool IsPendingDestroy() const { return pendingDestroy_; }
  Ref<Node> AsRef() { return Ref<Node>(shared_from_this()); }

 private:
  friend class World;
  friend class TweenSystem;
  static bool ComponentDestroyed(const Component& c);
  void RefreshActiveInHierarchy(bool parentActive);

  World* world_;
  std::string name_;
  std::string tag_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // true once attached under an active scene root
  bool pendingDestroy_ = false;
  bool destroyed_ = false;
  bool persistent_ = false;
  Node* parent_ = nullptr;
  std::vector<std::shared_ptr<Node>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  // The ids of the tweens started on this node, oldest first; some may have stopped since (the
  // tween system drops those when it next starts one here). Kept here so that a new tween finds
  // the node's others without searching every running tween, and goes with the node.
  std::vector<std::uint64_t> tweenIds_;
};

template <class T>
T* Node::GetComponentInChildren() const {
  if (auto* t = GetComponent<T>()) return t;
  for (auto& child : children_)
    if (auto* t = child->GetComponentInChildren<T>()) return t;
  return nullptr;
}

}  // namespace pondra
