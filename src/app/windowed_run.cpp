#include <iostream>

#include "app/application.h"
#include "app/room_service_setup.h"
#include "platform/console/recording_backend.h"
#include "platform/core/data_folder.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/window_driver.h"

namespace pondra {

// The game in its window: booted exactly as headless (same data folder, log file and scenes),
// then run on the wall clock until the window closes, or through a console script.
int RunWindowed(const AppOptions& options) {
  std::string why;
  if (!SdlBackend::DisplayAvailable(why)) {
    std::cerr << "pondra-ludo: " << why << "; run with --headless to play without a window\n";
    return 1;
  }
  WorldConfig config;
  config.dataFolder = ResolveDataFolder(options.dataDir);
  OpenLogFile(config.dataFolder);
  RoomServiceRun service(options.serverUrl, config.dataFolder, options.embeddedPort);
  SetDefaultRoomService(service.Settings());
  config.seed = SeedForThisRun(options);

  WindowOptions windowOptions;
  windowOptions.width = options.windowWidth;
  windowOptions.height = options.windowHeight;
  auto window = SdlBackend::Open(windowOptions, why);
  if (!window) {
    std::cerr << "pondra-ludo: cannot open the window: " << why << "\n";
    return 1;
  }
  // The world runs on the window through the console's recorder, which starts recording when a
  // script does; it outlives the world, whose sources still stop their sounds as it goes.
  RecordingBackend recorder(window.get());
  recorder.recording = false;
  World world(config, recorder);
  window->Attach(world);
  BootGame(world, options);
  WindowDriver driver(world, *window, options.fast ? WindowDriver::Pace::Fast : WindowDriver::Pace::RealTime);
  driver.RunFrames(2);  // the first scene is shown

  if (options.script.empty()) {
    driver.RunUntilClosed();
    return FinishRun(world, 0);
  }
  recorder.recording = true;
  return FinishRun(world, RunGameScript(driver, &recorder, options.script));
}

}  // namespace pondra
