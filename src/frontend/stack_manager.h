#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/world.h"

namespace pondra {

// The window stack of the main scene: the newest window is on top, and the back key and every
// close button act on the top window by its name. It also holds the logged-in identity for the
// run. Persistent (tag "stack"); its object carries the music source.
class StackManager : public Component, public ClassInstance<StackManager> {
 public:
  void Awake() override;
  void Update() override;

  void Push(Node* obj);
  // Remove / read the top window; on an empty stack both log "Pool is empty!" and return null.
  // A window destroyed elsewhere reads as null but still takes its place on the stack.
  Node* Pop();
  Node* Peek();
  bool IsEmpty() const { return stack.empty(); }
  std::size_t Count() const { return stack.size(); }

  // The target of every close, back and home button: the same as the back key.
  void CloseButton();
  void BackButtonPress();
  // Leaves any match and returns to the main menu, showing an interstitial if one is loaded.
  void GameOver();
  // The same return without an advert (a script setting the next match up at once).
  void ReturnToMainMenu();
  // The loading overlay under `Parent` (created once, then reused); not stacked.
  void CreateLoading(Node* Parent, const std::string& Text);
  void showToastOnUiThread(const std::string& text);

  std::vector<Ref<Node>> stack;  // bottom first
  Ref<Node> Loading;
  std::string user_id;   // empty for a guest
  std::string UserName;
  bool IsFromLogout = false;
  std::string toastString;
  std::vector<Ref<Node>> StackList;
};

// Pops the top window and destroys it (nothing when the stack is empty).
void PopAndDestroy(StackManager& stack);

}  // namespace pondra
