#pragma once

#include <cstdint>

#include "platform/core/component.h"

namespace pondra {

class Node;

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

// The path index of a token (0 when it carries no GetCurrentIndex).
int KookariIndex(const Node* token);
void SetKookariIndex(Node* token, int index);

}  // namespace pondra
