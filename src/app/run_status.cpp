#include "accounts/score_manager.h"
#include "app/application.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
// A result written just before the game closes gets this long to be answered; what is still
// unanswered then is kept in the data folder and sent at the next start.
constexpr std::chrono::milliseconds kExitWaitForRecordWrites{3000};
}  // namespace

int FinishRun(World& world, int status) {
  World::Scope scope(world);
  if (auto* score = ScoreManager::instace(); score && score->WritesPending()) {
    LogInfo("waiting for the record writes under way");
    if (!score->FinishWrites(kExitWaitForRecordWrites))
      LogWarning("record writes still unanswered at the exit: kept, and sent at the next start");
  }
  if (world.Store().Save()) return status;
  LogError("the settings of this run are lost: " + world.Store().File().string() + " cannot be written");
  return status == 0 ? kExitSettingsUnsaved : status;
}

}  // namespace pondra
