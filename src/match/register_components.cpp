/*
 * Enters InputController, GameBoardPoint and Gameplay in the global component registry, each under
 * a string equal to its class name.
 */
#include "match/register_components.h"

#include "match/game_board_point.h"
#include "match/gameplay.h"
#include "match/input_controller.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterMatchComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<InputController>("InputController");
  registry.Register<GameBoardPoint>("GameBoardPoint");
  registry.Register<Gameplay>("Gameplay");
}

}  // namespace pondra
