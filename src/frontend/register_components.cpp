#include "frontend/register_components.h"

#include "accounts/score_manager.h"
#include "frontend/create_or_join_game.h"
#include "frontend/keys_window.h"
#include "frontend/leaderboard.h"
#include "frontend/login_manager.h"
#include "frontend/main_screen.h"
#include "frontend/menu_layout.h"
#include "frontend/menu_match_context.h"
#include "frontend/menu_online_side.h"
#include "frontend/player_info.h"
#include "frontend/player_selection.h"
#include "frontend/replay_list.h"
#include "frontend/screen_fit.h"
#include "frontend/select_mode.h"
#include "frontend/setting_manager.h"
#include "frontend/singleton_class.h"
#include "frontend/sounds_manager.h"
#include "frontend/splash_screen.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_controller.h"
#include "frontend/waiting_for_opponents.h"
#include "frontend/waiting_window.h"
#include "frontend/window_transition.h"
#include "online/multiplayer_manager.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterFrontendComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<SoundsManager>("SoundsManager");
  registry.Register<MainScreen>("MainScreen");
  registry.Register<ScreenFit>("ScreenFit");
  registry.Register<MenuLayout>("MenuLayout");
  registry.Register<StackManager>("StackManager");
  registry.Register<UIController>("UIController");
  registry.Register<ScoreManager>("ScoreManager");
  registry.Register<MultiplayerManager>("MultiplayerManager");
  registry.Register<WindowTransition>("WindowTransition");
  registry.Register<SingletonClass>("SingletonClass");
  registry.Register<SplashScreen>("SplashScreen");
  registry.Register<LoginManager>("LoginManager");
  registry.Register<Leaderboard>("Leaderboard");
  registry.Register<PlayerSelection>("PlayerSelection");
  registry.Register<SettingManager>("SettingManager");
  registry.Register<PlayerInfo>("PlayerInfo");
  registry.Register<SelectMode>("SelectMode");
  registry.Register<CreateOrJoinGame>("CreateOrJoinGame");
  registry.Register<WaitingForOpponents>("WaitingForOpponents");
  registry.Register<ReplayList>("ReplayList");
  registry.Register<KeysWindow>("KeysWindow");
  registry.Register<WaitingWindow>("WaitingWindow");
  SetDefaultMatchContext(&MenuMatchContext::Shared());
  SetOnlineMenu(&MenuOnlineSide::Shared());
}

}  // namespace pondra
