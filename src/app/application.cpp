#include "app/application.h"

#include <fstream>
#include <iostream>
#include <mutex>

#include "app/console_extras.h"
#include "app/console_frontend.h"
#include "app/console_match.h"
#include "app/console_online.h"
#include "board_ui/register_components.h"
#include "computer/register_components.h"
#include "extras/register_components.h"
#include "frontend/register_components.h"
#include "match/register_components.h"
#include "online/register_components.h"
#include "platform/core/world.h"
#include "results/register_components.h"
#include "platform/console/script_console.h"

namespace pondra {

void RegisterGameComponents() {
  static std::once_flag once;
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

void BootGame(World& world, const AppOptions& /*options*/) {
  RegisterGameComponents();
  World::Scope scope(world);
  auto& scenes = world.Scenes();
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
}

int RunGameScript(ScriptDriver& driver, RecordingBackend* recorder, const std::string& script) {
  ScriptConsole console(driver, recorder);
  AddGameConsoleCommands(console);
  if (script == "-") return console.Run(std::cin, std::cout, "<stdin>");
  std::ifstream file(script);
  if (!file) {
    std::cerr << "cannot open script " << script << "\n";
    return 2;
  }
  return console.Run(file, std::cout, script);
}

}  // namespace pondra
