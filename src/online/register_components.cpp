#include "online/register_components.h"

#include "online/online_game_play.h"
#include "online/online_timer.h"
#include "online/quick_chat.h"
#include "online/start_online_game.h"
#include "online/turn_manager.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterOnlineComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<OnlineGamePlay>("OnlineGamePlay");
  registry.Register<OnlineTimer>("OnlineTimer");
  registry.Register<QuickChat>("QuickChat");
  registry.Register<StartOnlineGame>("StartOnlineGame");
  registry.Register<TurnManager>("TurnManager");
}

}  // namespace pondra
