#include "frontend/window_transition.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
// Needs an array of at least two numbers: [0, -1280] gives (0, -1280, 0). One non-numeric entry
// rejects the whole array.
Vec3 ReadVec3(const nlohmann::json& params, const char* key, Vec3 fallback) {
  auto it = params.find(key);
  if (it == params.end() || !it->is_array() || it->size() < 2) return fallback;
  for (auto& v : *it)
    if (!v.is_number()) return fallback;
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), it->size() > 2 ? (*it)[2].get<float>() : 0.0f};
}
}  // namespace

void WindowTransition::Configure(const nlohmann::json& params) {
  StartPosition = ReadVec3(params, "StartPosition", StartPosition);
  EndPosition = ReadVec3(params, "EndPosition", EndPosition);
  ReadSetting(params, "TransitionIN", TransitionIN);
  ReadSetting(params, "TransitionOUT", TransitionOUT);
  ReadSetting(params, "Followers", Followers);
}

void WindowTransition::Awake() {
  // Out of sight from its very first frame: a window drawn before it starts would flash
  // at the centre and only then fly in.
  if (Node* content = GetNode().Find("Content"); content && TransitionIN) content->anchoredPosition = StartPosition;
  for (const std::string& path : Followers)
    if (Node* n = GetNode().Find(path)) {
      followers_.push_back({n->AsRef(), n->anchoredPosition});
      if (TransitionIN) n->anchoredPosition = n->anchoredPosition + StartPosition;
    }
}

void WindowTransition::Start() {
  // ShowTransitionIN does nothing until this reference is filled.
  if (Node* content = GetNode().Find("Content")) Content = content->AsRef();
  if (TransitionIN) ShowTransitionIN();
}

void WindowTransition::ShowTransitionIN() {
  Node* content = Content.Get();
  if (!content) return;
  content->anchoredPosition = StartPosition;
  GetWorld().Tweens().MoveAnchored(*content, {0, 0, 0}, 0.4).SetEase(Ease::OutBack);
  for (auto& [ref, rest] : followers_)
    if (Node* n = ref.Get()) {
      n->anchoredPosition = rest + StartPosition;
      GetWorld().Tweens().MoveAnchored(*n, rest, 0.4).SetEase(Ease::OutBack);
    }
}

}  // namespace pondra
