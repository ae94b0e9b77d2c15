#include "app/application.h"

#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>

#include "app/console_extras.h"
#include "app/console_frontend.h"
#include "app/console_login.h"
#include "app/console_match.h"
#include "app/console_online.h"
#include "board_ui/register_components.h"
#include "computer/register_components.h"
#include "extras/register_components.h"
#include "frontend/register_components.h"
#include "match/register_components.h"
#include "online/register_components.h"
#include "platform/console/script_console.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "results/register_components.h"

namespace pondra {

void RegisterGameComponents() {
  static std::once_flag once;
  // Later calls skip the lambda, and a call from a second thread waits until the first has
  // finished registering.
  std::call_once(once, [] {
    RegisterMatchComponents();
    RegisterComputerComponents();
    RegisterBoardUiComponents();
    RegisterResultsComponents();
    RegisterFrontendComponents();
    RegisterExtrasComponents();
    RegisterOnlineComponents();
  });
}

std::uint64_t SeedForThisRun(const AppOptions& options) {
  std::uint64_t seed = 0;
  if (options.seed) {
    seed = *options.seed;
  } else {
    std::random_device entropy;
    // Each draw gives 32 bits, so two are joined to fill the 64-bit seed.
    seed = (std::uint64_t{entropy()} << 32) | entropy();
  }
  LogInfo("random source seed " + std::to_string(seed) + " (--seed " + std::to_string(seed) + " replays this run's dice)");
  return seed;
}

void BootGame(World& world, const AppOptions& /*options*/) {
  RegisterGameComponents();
  World::Scope scope(world);
  auto& scenes = world.Scenes();
  // Booting a world that already has scenes must not add them again, and index 0 below relies on
  // the splash screen having been added first.
  if (scenes.Count() == 0) {
    // Each scene's first object (SingletonClass) creates the persistent managers that are missing.
    scenes.AddScene({"Splash Screen", "Scenes/SplashScreen", nullptr});
    scenes.AddScene({"Game Screen", "Scenes/GameScreen", nullptr});
  }
  scenes.LoadSceneAsync(0);
}

void AddGameConsoleCommands(ScriptConsole& console) {
  AddFrontendConsoleCommands(console);
  AddExtrasConsoleCommands(console);
  AddMatchConsoleCommands(console);
  AddOnlineConsoleCommands(console);
  AddLoginConsoleCommands(console);
}

int RunGameScript(ScriptDriver& driver, RecordingBackend* recorder, const std::string& script) {
  ScriptConsole console(driver, recorder);
  AddGameConsoleCommands(console);
  if (script == "-") return console.Run(std::cin, std::cout, "<stdin>");
  std::ifstream file(script);
  if (!file) {
    std::cerr << "cannot open script " << script << "\n";
    // The script never starts in this case, so nothing is written to standard output.
    return 2;
  }
  return console.Run(file, std::cout, script);
}

int RunReplay(ScriptDriver& driver, RecordingBackend* recorder, const std::string& file, double holdSeconds) {
  ScriptConsole console(driver, recorder);
  AddGameConsoleCommands(console);
  std::string quoted = file;
  if (quoted.find_first_of(" \t\"") != std::string::npos) quoted = "\"" + quoted + "\"";
  std::istringstream script("replay " + quoted + "\n" + (holdSeconds > 0 ? "wait " + std::to_string(holdSeconds) + "\n" : ""));
  return console.Run(script, std::cout, "--replay");
}

}  // namespace pondra
