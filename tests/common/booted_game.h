#pragma once

#include <filesystem>
#include <string>

#include "app/application.h"
#include "frontend/main_screen.h"
#include "frontend/stack_manager.h"
#include "platform/core/log.h"
#include "platform/headless/headless_fixture.h"
#include "temp_folder.h"

namespace pondra::test {

// The game as it starts on a device, run headless until the main menu shows.
struct BootedGame {
  explicit BootedGame(const std::filesystem::path& dataFolder = {}) : f(Options(dataFolder)) {
    SetStderrLevel(LogLevel::Warning);
    BootGame(f.world(), AppOptions{});
    ok = f.RunUntil([] { return MainScreen::instace() && StackManager::Instance(); }, 5.0);
    f.RunFrames(1);  // the menu has started
  }
  static HeadlessFixture::Options Options(const std::filesystem::path& dataFolder) {
    HeadlessFixture::Options o;
    o.dataFolder = dataFolder;
    return o;
  }
  World& world() { return f.world(); }
  StackManager& stack() { return *StackManager::Instance(); }
  MainScreen& menu() { return *MainScreen::instace(); }
  // The window names on the stack, bottom first, joined by commas.
  std::string StackNames() {
    std::string names;
    for (auto& w : stack().stack) names += (names.empty() ? "" : ",") + (w ? w->Name() : std::string("<gone>"));
    return names;
  }

  HeadlessFixture f;
  World::Scope scope{f.world()};
  bool ok = false;
};

}  // namespace pondra::test
