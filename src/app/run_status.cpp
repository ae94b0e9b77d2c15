/*
 * Saves the world's store when a run ends; a failed save is logged and replaces only a zero
 * status.
 */
#include "app/application.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

int FinishRun(World& world, int status) {
  World::Scope scope(world);
  if (world.Store().Save()) return status;
  LogError("the settings of this run are lost: " + world.Store().File().string() + " cannot be written");
  return status == 0 ? kExitSettingsUnsaved : status;
}

}  // namespace pondra
