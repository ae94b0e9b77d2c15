#include "frontend/offline_modes.h"

#include "frontend/menu_match_context.h"
#include "match/gameplay.h"
#include "match/offline_match.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void StartModeSetUp(Node& board, int players, bool computer) {
  // The new board's controller has not started yet, so it is reached on the board itself.
  Gameplay* game = board.GetComponent<Gameplay>();
  if (!game) {
    LogError("board '" + board.Name() + "' has no match controller");
    return;
  }
  SetUpOfflineMatch(*game, OfflineModeFor(players, computer), &MenuMatchContext::Shared());
}

}  // namespace pondra
