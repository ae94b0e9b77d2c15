#pragma once

#include <memory>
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

  // ---- windows in transition: each takes one answer
  // Held while a window asked for by a button is not made yet (a routine keeps it across its
  // wait). Until every such token is let go the stack takes no back key and opens nothing else.
  using OpeningToken = std::shared_ptr<const std::string>;
  OpeningToken BeginOpening(const std::string& name);
  bool IsOpening() const;
  // A button may open the window `name`: no window is being opened and none of that name is on
  // the stack (a double tap opens it once).
  bool CanOpen(const std::string& name) const;
  // A dialog's answer: the first for `window` is accepted and marks the window closing; later
  // answers, and the back key while it is on top, are refused until it has left the stack.
  bool AcceptAnswer(Node* window);
  bool IsClosing(const Node* window) const;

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
  std::string user_id;  // empty for a guest
  std::string UserName;
  bool IsFromLogout = false;
  bool IsNewPlayer = false;  // this login made the player's record: the next menu greets a newcomer
  std::string toastString;
  std::vector<Ref<Node>> StackList;

 private:
  // Tells the world which windows lie under another (a window that asked for it stands still
  // meanwhile), and forgets the closing marks of windows that have left.
  void RefreshCover();

  std::vector<std::weak_ptr<const std::string>> opening_;
  std::vector<Ref<Node>> closing_;
  std::vector<Ref<Node>> covered_;
};

// Pops the top window and destroys it (nothing when the stack is empty).
void PopAndDestroy(StackManager& stack);

}  // namespace pondra
