#pragma once

#include <cstdint>
#include <typeinfo>

#include "platform/core/component.h"
#include "platform/core/node.h"

namespace pondra {

// The per-token component: the token's path index (0 yard, 1 its start square, 1 to 36 the
// shared ring, 37 to 40 its home column, 41 finished), and the tap on the token, which becomes
// a move request of the seat to move.
class GetCurrentIndex : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  // A pointer-down on the token's enabled tap area.
  void OnPointerDown() override;
  // The move request for `Kookari`, the token found under the pointer; ignored unless it
  // belongs to the seat to move.
  void TapKookariAndShowHint(Node* Kookari);

  std::int32_t Index = 0;
};

// The token's GetCurrentIndex. The rules read indices all the time, so the usual case (the
// token's first component) is checked inline before the general search.
GetCurrentIndex* FindKookariIndex(const Node* token);
inline GetCurrentIndex* KookariIndexComponent(const Node* token) {
  if (!token) return nullptr;
  auto& components = token->Components();
  if (!components.empty()) {
    Component* first = components.front().get();
    if (typeid(*first) == typeid(GetCurrentIndex) && !first->IsDestroyed()) return static_cast<GetCurrentIndex*>(first);
  }
  return FindKookariIndex(token);
}

// The path index of a token (0 when it carries no GetCurrentIndex).
inline int KookariIndex(const Node* token) {
  auto* c = KookariIndexComponent(token);
  return c ? c->Index : 0;
}
inline void SetKookariIndex(Node* token, int index) {
  if (auto* c = KookariIndexComponent(token)) c->Index = index;
}

}  // namespace pondra
