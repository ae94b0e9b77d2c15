/*
 * Keeps the room service settings, a process-wide fallback plus overrides per world, behind one
 * mutex, and picks each world's service clock from them.
 */
#include "online/room_service.h"

#include <map>
#include <mutex>

#include "online/online_menu.h"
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
  // The key is only the world's address, so an entry not forgotten would apply to a later world at
  // that address.
  Settings().perWorld[&world] = std::move(settings);
}

void ForgetRoomServiceFor(const World& world) {
  std::lock_guard lock(Settings().mutex);
  Settings().perWorld.erase(&world);
}

RoomServiceSettings RoomServiceFor(const World& world) {
  std::lock_guard lock(Settings().mutex);
  auto it = Settings().perWorld.find(&world);
  // The copy is made under the lock, so later changes do not reach the caller.
  return it != Settings().perWorld.end() ? it->second : Settings().fallback;
}

RoomHello HelloFor(World& world) {
  // The game connects at start-up, before any login: no token, so the service makes the
  // connection anonymous and names it. The device identifier only labels it until then.
  RoomHello hello;
  hello.userId = world.DeviceId();
  return hello;
}

namespace {
// Not owned, and null until installed, so callers test it.
OnlineMenu* onlineMenu = nullptr;
}
void SetOnlineMenu(OnlineMenu* menu) { onlineMenu = menu; }
OnlineMenu* GetOnlineMenu() { return onlineMenu; }

std::int32_t ServiceNowMs(World& world, const net::RoomClient& client) {
  // Rounds to the nearest millisecond: 1.2346 s gives 1235. Going through 64 bits lets a count
  // past 2147483647 wrap instead of overflowing the conversion from floating point.
  if (RoomServiceFor(world).gameTimeIsServiceClock)
    return static_cast<std::int32_t>(static_cast<std::int64_t>(world.Time() * 1000.0 + 0.5));
  return client.ServerTimestamp();
}

}  // namespace pondra
