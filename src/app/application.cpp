#include "app/application.h"

#include <mutex>

#include "extras/register_components.h"
#include "frontend/register_components.h"
#include "match/register_components.h"
#include "platform/core/world.h"
#include "platform/headless/script_console.h"

namespace pondra {

void RegisterGameComponents() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterMatchComponents();
    RegisterFrontendComponents();
    RegisterExtrasComponents();
  });
}

namespace {
// The persistent managers, each found by its tag so that none is made twice.
void CreatePersistentManagers(World& world) {
  struct Manager {
    const char* tag;
    const char* templatePath;
  };
  static const Manager managers[] = {{"input", "Managers/InputController"}};
  for (auto& m : managers) {
    if (world.FindWithTag(m.tag)) continue;
    if (Node* node = world.Instantiate(m.templatePath)) world.DontDestroyOnLoad(node);
  }
}
}  // namespace

void BootGame(World& world, const AppOptions& /*options*/) {
  RegisterGameComponents();
  World::Scope scope(world);
  auto& scenes = world.Scenes();
  if (scenes.Count() == 0) {
    scenes.AddScene({"Splash Screen", "Scenes/SplashScreen", CreatePersistentManagers});
    scenes.AddScene({"Game Screen", "Scenes/GameScreen", CreatePersistentManagers});
  }
  scenes.LoadSceneAsync(0);
}

void AddGameConsoleCommands(ScriptConsole& /*console*/) {}

}  // namespace pondra
