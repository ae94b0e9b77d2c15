/*
 * Runs the game without a window, in one of four ways: a table of several phones driven by a
 * script, a replay, a single phone driven by a script, or a single phone kept going in real time
 * until it is told to quit. The room service is set up first, since both the table and the single
 * world take their settings from it.
 */
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/application.h"
#include "app/phone_table.h"
#include "app/room_service_setup.h"
#include "app/wall_clock_fixture.h"
#include "platform/core/data_folder.h"
#include "platform/core/log.h"
#include "platform/headless/headless_fixture.h"

namespace pondra {

namespace {
// A signal handler may portably write only a flag of this kind, so it just sets it and the frame
// loop looks at it.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }
}  // namespace

int RunHeadless(const AppOptions& options) {
  const auto dataFolder = ResolveDataFolder(options.dataDir);
  OpenLogFile(dataFolder);
  // Declared before the table and the fixture, so it is destroyed after them.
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
    // Without a script the table reads commands from standard input, "-".
    return RunGameScript(table, &table.Phone(1).backend(), options.script.empty() ? "-" : options.script);
  }

  SetDefaultRoomService(service.Settings());
  HeadlessFixture::Options fixtureOptions;
  fixtureOptions.dataFolder = dataFolder;
  fixtureOptions.seed = SeedForThisRun(options);
  WallClockFixture fixture(fixtureOptions, service.Enabled());
  BootGame(fixture.world(), options);
  fixture.RunFrames(2);  // the first scene is shown

  if (!options.replay.empty()) return RunReplay(fixture, &fixture.backend(), options.replay, 0);
  if (options.script.empty()) {
    // No script: keep the game running in real time until asked to stop.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto next = std::chrono::steady_clock::now();
    while (!stopRequested && !fixture.world().QuitRequested() && !fixture.backend().quitRequested) {
      fixture.HeadlessFixture::RunFrames(1);
      // Each target time builds on the previous one, about 1/60 s later, so a late frame does not
      // shift those after it.
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    return FinishRun(fixture.world(), 0);
  }

  return FinishRun(fixture.world(), RunGameScript(fixture, &fixture.backend(), options.script));
}

}  // namespace pondra
