#include "match/get_current_index.h"

#include <nlohmann/json.hpp>

#include "match/gameplay.h"
#include "match/match_context.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void GetCurrentIndex::Configure(const nlohmann::json& params) {
  if (auto it = params.find("Index"); it != params.end() && it->is_number_integer()) Index = it->get<std::int32_t>();
}

void GetCurrentIndex::OnPointerDown() {
  // The engine has already hit-tested the pointer: this token's tap area is the topmost one
  // under it, so the token found is this one.
  TapKookariAndShowHint(&GetNode());
}

void GetCurrentIndex::TapKookariAndShowHint(Node* Kookari) {
  if (!Kookari) return;
  MatchEngine* game = MatchEngine::ForNode(GetNode());
  if (!game) return;
  if (Kookari->Tag() != PlayerTag(game->PlayerTurn)) return;
  game->TapKookari(Kookari->Name(), Index);
}

GetCurrentIndex* FindKookariIndex(const Node* token) { return token ? token->GetComponent<GetCurrentIndex>() : nullptr; }

}  // namespace pondra
