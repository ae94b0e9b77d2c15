#include "frontend/waiting_window.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/node.h"

namespace pondra {

void WaitingWindow::Configure(const nlohmann::json& params) { ReadSetting(params, "Quiet", quiet_); }

// At its start, which comes before the first frame it is drawn in, and after the start of the
// board it was made with: the board's parts start (and set themselves up) before they are hidden.
void WaitingWindow::Start() { StepIn(); }

void WaitingWindow::StepIn() {
  Node* parent = GetNode().Parent();
  if (steppedIn_ || !parent) return;  // once
  steppedIn_ = true;
  for (auto& sibling : parent->Children()) {
    Node* other = sibling.get();
    if (other == &GetNode() || other->IsPendingDestroy()) continue;
    if (other->Name() == "Gameplay") {
      for (const std::string& path : quiet_) Hide(other->Find(path));
      continue;
    }
    for (const char* name : kWaitingWindows)
      if (other->Name() == name) Hide(other);
  }
}

void WaitingWindow::Hide(Node* node) {
  // Only what shows now is hidden, and so only that comes back: a part the match itself keeps
  // hidden stays hidden, and what an earlier waiting window hid is that window's to show.
  if (!node || !node->ActiveSelf()) return;
  node->SetActive(false);
  hidden_.push_back(node->AsRef());
}

void WaitingWindow::OnDestroy() {
  for (auto& ref : hidden_)
    if (Node* node = ref.Get(); node && !node->IsPendingDestroy()) node->SetActive(true);
  hidden_.clear();
}

}  // namespace pondra
