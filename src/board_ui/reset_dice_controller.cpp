#include "board_ui/reset_dice_controller.h"

#include "match/gameplay.h"
#include "match/match_context.h"

namespace pondra {

void ResetDiceController::Start() {
  RegisterAsInstance();
  if (!MatchIsOnline()) GetNode().SetActive(false);
}

}  // namespace pondra
