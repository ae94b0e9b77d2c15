#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/application.h"
#include "platform/core/data_folder.h"
#include "platform/core/log.h"
#include "platform/headless/headless_fixture.h"
#include "platform/headless/script_console.h"

namespace pondra {

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }
}  // namespace

int RunHeadless(const AppOptions& options) {
  HeadlessFixture::Options fixtureOptions;
  fixtureOptions.dataFolder = ResolveDataFolder(options.dataDir);
  OpenLogFile(fixtureOptions.dataFolder);
  if (options.seed) fixtureOptions.seed = *options.seed;
  HeadlessFixture fixture(fixtureOptions);
  BootGame(fixture.world(), options);
  fixture.RunFrames(2);  // the first scene is shown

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

  ScriptConsole console(fixture, &fixture.backend());
  AddGameConsoleCommands(console);
  if (options.script == "-") return console.Run(std::cin, std::cout, "<stdin>");
  std::ifstream file(options.script);
  if (!file) {
    std::cerr << "cannot open script " << options.script << "\n";
    return 2;
  }
  return console.Run(file, std::cout, options.script);
}

}  // namespace pondra
