#include "online/room_service.h"

#include <map>
#include <mutex>

#include "frontend/stack_manager.h"
#include "platform/core/world.h"
#include "platform/net/room_client.h"

namespace pondra {

namespace {
struct Registry {
  std::mutex mutex;
  RoomServiceSettings fallback;
  std::map<const World*, RoomServiceSettings> perWorld;
};
Registry& Settings() {
  static Registry registry;
  return registry;
}
}  // namespace

void SetDefaultRoomService(RoomServiceSettings settings) {
  std::lock_guard lock(Settings().mutex);
  Settings().fallback = std::move(settings);
}

void SetRoomServiceFor(const World& world, RoomServiceSettings settings) {
  std::lock_guard lock(Settings().mutex);
  Settings().perWorld[&world] = std::move(settings);
}

void ForgetRoomServiceFor(const World& world) {
  std::lock_guard lock(Settings().mutex);
  Settings().perWorld.erase(&world);
}

RoomServiceSettings RoomServiceFor(const World& world) {
  std::lock_guard lock(Settings().mutex);
  auto it = Settings().perWorld.find(&world);
  return it != Settings().perWorld.end() ? it->second : Settings().fallback;
}

RoomHello HelloFor(World& world) {
  RoomHello hello;
  auto* stack = StackManager::Instance();
  hello.userId = stack && !stack->user_id.empty() ? stack->user_id : world.DeviceId();
  hello.nickname = stack ? stack->UserName : std::string();
  return hello;
}

std::int32_t ServiceNowMs(World& world, const net::RoomClient& client) {
  if (RoomServiceFor(world).gameTimeIsServiceClock)
    return static_cast<std::int32_t>(static_cast<std::int64_t>(world.Time() * 1000.0 + 0.5));
  return client.ServerTimestamp();
}

}  // namespace pondra
