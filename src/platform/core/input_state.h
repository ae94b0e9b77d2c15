#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/math_types.h"

namespace pondra {

struct PointerDown {
  Vec2 canvasPoint;  // canvas units, origin at the centre, y up
};
struct BackKey {};
struct TextTyped {
  std::string text;  // appended to the focused input field
};
struct KeyBackspace {};
struct KeyEnter {};
// A key the game may play with: "space", "enter", "1" ... "4", "left", "right", "up", "down";
// and "f1" or "?" (the keys window).
struct KeyPressed {
  std::string key;
};
class Node;
// Replaces the text of an input field, as if typed and confirmed.
struct TypeNode {
  std::weak_ptr<Node> node;
  std::string text;
};
using InputEvent = std::variant<PointerDown, BackKey, TextTyped, KeyBackspace, KeyEnter, TypeNode, KeyPressed>;

// Input of one world: the backend queues events between frames; the frame's input pass
// dispatches them. Game code polls the back key with BackKeyDown().
class InputState {
 public:
  void Queue(InputEvent event) { queued_.push_back(std::move(event)); }
  std::vector<InputEvent> TakeQueued() { return std::exchange(queued_, {}); }
  bool BackKeyDown() const { return backThisFrame_; }
  void SetBackThisFrame(bool down) { backThisFrame_ = down; }
  // The play keys pressed this frame, in order; Enter counts only while no input field takes it.
  const std::vector<std::string>& KeysThisFrame() const { return keysThisFrame_; }
  void ClearKeysThisFrame() { keysThisFrame_.clear(); }
  void AddKeyThisFrame(std::string key) { keysThisFrame_.push_back(std::move(key)); }
  // The UI event dispatcher: when off, pointer-downs and typing reach nothing.
  bool UiEnabled() const { return uiEnabled_; }
  void SetUiEnabled(bool enabled) { uiEnabled_ = enabled; }

 private:
  std::vector<InputEvent> queued_;
  std::vector<std::string> keysThisFrame_;
  bool backThisFrame_ = false;
  bool uiEnabled_ = true;
};

}  // namespace pondra
