/*
 * Steps a headless world and, while the network is in play, holds each step back to the wall
 * clock: both run methods end every step in Pace, which asks OnServiceTime whether to wait.
 */
#include "app/wall_clock_fixture.h"

#include <algorithm>
#include <thread>

#include "online/multiplayer_manager.h"
#include "platform/net/rest_client.h"
#include "platform/net/room_client.h"

namespace pondra {

void WallClockFixture::RunFrames(int frames) {
  for (int i = 0; i < frames; ++i) {
    HeadlessFixture::RunFrames(1);
    Pace();
  }
}

void WallClockFixture::RunSeconds(double seconds) {
  const double target = world().Time() + seconds;
  // The tolerance keeps a rounding remainder from costing an extra, nearly empty tick.
  while (world().Time() < target - 1e-9) {
    world().Tick(std::min(FrameStep(), target - world().Time()));
    Pace();
  }
}

bool WallClockFixture::OnServiceTime() {
  if (net::RestClient::RequestsUnderWay() > 0) return true;
  World::Scope scope(world());
  auto* rooms = MultiplayerManager::Instance();
  const net::RoomClient* client = rooms ? rooms->Client() : nullptr;
  if (!client) return false;
  const net::ClientState state = client->State();
  return client->InRoom() || state == net::ClientState::Joining || state == net::ClientState::Connecting;
}

void WallClockFixture::Pace() {
  if (!paced_ || !OnServiceTime()) {
    // Dropping the anchor makes the next paced stretch start afresh, so game time run off unpaced
    // is never slept through.
    anchored_ = false;
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!anchored_) {
    anchored_ = true;
    wallAnchor_ = now;
    gameAnchor_ = world().Time();
    return;
  }
  // Measured from the anchor, so late wake-ups do not add up: 0.5 game seconds gives 500000 µs,
  // and a moment already past does not wait.
  const auto ahead = std::chrono::microseconds(static_cast<std::int64_t>((world().Time() - gameAnchor_) * 1e6));
  std::this_thread::sleep_until(wallAnchor_ + ahead);
}

}  // namespace pondra
