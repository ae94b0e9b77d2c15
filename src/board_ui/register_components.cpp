/*
 * Enters nine component classes in the global registry, each under a string equal to its class
 * name, which is what a template gives as "type". Changing one of these strings breaks the
 * templates that use it, even though the code still compiles.
 */
#include "board_ui/register_components.h"

#include "board_ui/board_layout.h"
#include "board_ui/boost_manager.h"
#include "board_ui/help_indicator.h"
#include "board_ui/keyboard_play.h"
#include "board_ui/reset_dice_controller.h"
#include "board_ui/stack_badges.h"
#include "board_ui/token_motion_look.h"
#include "board_ui/turn_look.h"
#include "match/get_current_index.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterBoardUiComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<GetCurrentIndex>("GetCurrentIndex");
  registry.Register<BoardLayout>("BoardLayout");
  registry.Register<BoostManager>("BoostManager");
  registry.Register<HelpIndicator>("HelpIndicator");
  registry.Register<KeyboardPlay>("KeyboardPlay");
  registry.Register<ResetDiceController>("ResetDiceController");
  registry.Register<StackBadges>("StackBadges");
  registry.Register<TokenMotionLook>("TokenMotionLook");
  registry.Register<TurnLook>("TurnLook");
}

}  // namespace pondra
