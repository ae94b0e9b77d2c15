#include "board_ui/register_components.h"

#include "board_ui/help_indicator.h"
#include "board_ui/keyboard_play.h"
#include "board_ui/reset_dice_controller.h"
#include "match/get_current_index.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterBoardUiComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<GetCurrentIndex>("GetCurrentIndex");
  registry.Register<HelpIndicator>("HelpIndicator");
  registry.Register<KeyboardPlay>("KeyboardPlay");
  registry.Register<ResetDiceController>("ResetDiceController");
}

}  // namespace pondra
