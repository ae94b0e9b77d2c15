/*
 * Sets label texts and wires buttons to actions. BindAnswer puts a gate before the action, asking
 * StackManager at each press whether the dialog may still answer.
 */
#include "frontend/ui_helpers.h"

#include "frontend/stack_manager.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/utf8.h"

namespace pondra {

void SetLabel(Node* node, const std::string& text) {
  if (!node) return;
  if (!node->text) node->text.emplace();
  node->text->text = ValidUtf8(text);  // names and messages may come from outside the game
}

void BindButton(Node* root, const std::string& path, std::function<void()> action) {
  Node* b = root ? root->Find(path) : nullptr;
  if (!b || !b->button) {
    LogWarning("no button '" + path + "' under '" + (root ? root->Name() : std::string("?")) + "' to bind");
    return;
  }
  b->button->AddListener(std::move(action));
}

void BindAnswer(Node* window, const std::string& path, std::function<void()> action) {
  if (!window) return;
  // The lambda keeps a reference, not the raw pointer: a dialog destroyed before the press reads
  // as null, which AcceptAnswer refuses.
  BindButton(window, path, [dialog = window->AsRef(), path, action = std::move(action)] {
    auto* stack = StackManager::Instance();
    // Without a StackManager nothing can refuse, so the action runs on each press.
    if (stack && !stack->AcceptAnswer(dialog.Get())) {
      LogInfo("'" + path + "': the dialog has already answered");
      return;
    }
    action();
  });
}

void CloseTopWindow() {
  if (auto* stack = StackManager::Instance()) stack->CloseButton();
}

}  // namespace pondra
