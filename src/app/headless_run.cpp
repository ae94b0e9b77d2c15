#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "app/application.h"
#include "platform/core/data_folder.h"
#include "platform/core/log.h"
#include "platform/headless/headless_fixture.h"

namespace pondra {

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }
}  // namespace

int RunHeadless(const AppOptions& options) {
  HeadlessFixture::Options fixtureOptions;
  fixtureOptions.dataFolder = ResolveDataFolder(options.dataDir);
  OpenLogFile(fixtureOptions.dataFolder);
  fixtureOptions.seed = SeedForThisRun(options);
  HeadlessFixture fixture(fixtureOptions);
  BootGame(fixture.world(), options);
  fixture.RunFrames(2);  // the first scene is shown

  if (!options.replay.empty()) return RunReplay(fixture, &fixture.backend(), options.replay, 0);
  if (options.script.empty()) {
    // No script: keep the game running in real time until asked to stop.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto next = std::chrono::steady_clock::now();
    while (!stopRequested && !fixture.world().QuitRequested() && !fixture.backend().quitRequested) {
      fixture.RunFrames(1);
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    return 0;
  }

  return RunGameScript(fixture, &fixture.backend(), options.script);
}

}  // namespace pondra
