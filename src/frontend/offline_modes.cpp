#include "frontend/offline_modes.h"

#include "frontend/menu_match_context.h"
#include "match/gameplay.h"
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
  game->SetContext(&MenuMatchContext::Shared());
  if (computer) {
    if (players == 2) game->AndroidTwoPlayer();
    else if (players == 3) game->AndroidThreePlayer();
    else game->AndroidFourPlayer();
  } else {
    if (players == 2) game->LocalTwoPlayer();
    else if (players == 3) game->LocalThreePlayer();
    else game->LocalFourPlayer();
  }
}

}  // namespace pondra
