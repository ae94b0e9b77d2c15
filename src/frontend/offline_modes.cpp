#include "frontend/offline_modes.h"

#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void StartModeSetUp(Node& board, int players, bool computer) {
  LogError("board '" + board.Name() + "' has no match controller for " + std::to_string(players) + (computer ? " seats with the computer" : " seats"));
}

}  // namespace pondra
