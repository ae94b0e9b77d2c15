#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/application.h"
#include "app/phone_table.h"
#include "app/room_service_setup.h"
#include "platform/core/data_folder.h"
#include "platform/core/log.h"
#include "platform/headless/headless_fixture.h"
#include "online/multiplayer_manager.h"
#include "platform/net/room_client.h"

namespace pondra {

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

// A headless game in a room of a service that others share runs its frames at the wall clock's
// pace, so its game time and the service's clock agree (docs/architecture.md, "Clocks"); out of
// rooms (the menu, offline matches) it runs in virtual time as fast as it can.
class WallClockFixture : public HeadlessFixture {
 public:
  WallClockFixture(Options options, bool paced) : HeadlessFixture(std::move(options)), paced_(paced) {}
  void RunFrames(int frames) override {
    for (int i = 0; i < frames; ++i) {
      HeadlessFixture::RunFrames(1);
      Pace();
    }
  }
  void RunSeconds(double seconds) override {
    const double target = world().Time() + seconds;
    while (world().Time() < target - 1e-9) {
      world().Tick(std::min(FrameStep(), target - world().Time()));
      Pace();
    }
  }

 private:
  bool InRoomWork() {
    World::Scope scope(world());
    auto* rooms = MultiplayerManager::Instance();
    const net::RoomClient* client = rooms ? rooms->Client() : nullptr;
    return client && (client->InRoom() || client->State() == net::ClientState::Joining);
  }
  void Pace() {
    if (!paced_ || !InRoomWork()) {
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
    const auto ahead = std::chrono::microseconds(static_cast<std::int64_t>((world().Time() - gameAnchor_) * 1e6));
    std::this_thread::sleep_until(wallAnchor_ + ahead);
  }
  bool paced_;
  bool anchored_ = false;
  std::chrono::steady_clock::time_point wallAnchor_;
  double gameAnchor_ = 0;
};
}  // namespace

int RunHeadless(const AppOptions& options) {
  const auto dataFolder = ResolveDataFolder(options.dataDir);
  OpenLogFile(dataFolder);
  RoomServiceRun service(options.serverUrl, dataFolder, options.embeddedPort, options.phones > 0);

  if (options.phones > 0) {
    // Several phones in this process, ticked together: for scripts of whole online matches.
    PhoneTable::Options tableOptions;
    tableOptions.dataFolder = dataFolder;
    tableOptions.seed = SeedForThisRun(options);
    tableOptions.service = service.Settings();
    PhoneTable table(tableOptions);
    for (int i = 0; i < options.phones; ++i) table.AddPhone();
    table.RunFrames(2);
    return RunGameScript(table, &table.Phone(1).backend(), options.script.empty() ? "-" : options.script);
  }

  SetDefaultRoomService(service.Settings());
  HeadlessFixture::Options fixtureOptions;
  fixtureOptions.dataFolder = dataFolder;
  fixtureOptions.seed = SeedForThisRun(options);
  WallClockFixture fixture(fixtureOptions, service.Enabled());
  BootGame(fixture.world(), options);
  fixture.RunFrames(2);  // the first scene is shown

  if (options.script.empty()) {
    // No script: keep the game running in real time until asked to stop.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto next = std::chrono::steady_clock::now();
    while (!stopRequested && !fixture.world().QuitRequested() && !fixture.backend().quitRequested) {
      fixture.HeadlessFixture::RunFrames(1);
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    return FinishRun(fixture.world(), 0);
  }

  return FinishRun(fixture.world(), RunGameScript(fixture, &fixture.backend(), options.script));
}

}  // namespace pondra
