#include "frontend/own_record.h"

#include "accounts/score_manager.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "frontend/ui_helpers.h"
#include "online/multiplayer_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

UserInformation OwnRecord(World& world, int wins, int losses) {
  auto* stack = StackManager::Instance();
  auto* score = ScoreManager::instace();
  UserInformation info;
  info.UserName = stack ? stack->UserName : std::string();
  if (stack && !stack->user_id.empty()) {
    info.AccessToken = stack->user_id;
    info.LoginType = "FB";
  } else {
    info.AccessToken = world.DeviceId();
    info.LoginType = "Guest";
  }
  info.TotalWinningHands = (score ? score->WinningHands : 0) + wins;
  info.TotalLoseHands = (score ? score->LosingHands : 0) + losses;
  return info;
}

void ChangeOwnName(World& world, const std::string& name) {
  auto* stack = StackManager::Instance();
  if (!stack) return;
  stack->UserName = name;
  if (auto* menu = MainScreen::instace()) SetLabel(menu->Name.Get(), name);
  if (auto* online = MultiplayerManager::Instance()) online->NickName = name;
  LogInfo("the player's name is now '" + name + "'");
  if (auto* score = ScoreManager::instace()) score->UpdateDataOnFirebase(OwnRecord(world));
}

}  // namespace pondra
