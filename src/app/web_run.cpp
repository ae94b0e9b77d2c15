// The game in a browser page: booted exactly as in the window, then one frame per animation frame
// of the browser. The page (web/index.html) mounts the data folder on the browser's storage
// before it calls pondra_start, and a console script given to the page runs before play goes on.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/application.h"
#include "app/room_service_setup.h"
#include "platform/console/recording_backend.h"
#include "platform/console/script_console.h"
#include "platform/core/data_folder.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/window_driver.h"

namespace pondra {
namespace {

// Everything of the running game; made once and kept for the page's life.
struct PageGame {
  std::unique_ptr<SdlBackend> window;
  std::unique_ptr<RecordingBackend> recorder;
  std::unique_ptr<World> world;
  std::unique_ptr<WindowDriver> driver;
  std::unique_ptr<ScriptConsole> console;   // reads the state for the page's pondra_state
  std::unique_ptr<RoomServiceRun> service;  // the server that served the page
  bool ended = false;
  bool redrawEachFrame = false;  // benchmarks: every frame drawn, changed or not
  // The time the page's frames take (milliseconds of the page's own work per frame).
  double frameMsTotal = 0, frameMsWorst = 0;
  long frames = 0;
};

PageGame* game = nullptr;

void TellPage(const char* what, int value) {
  // The page shows it and tests read it (window.pondraStatus).
  MAIN_THREAD_EM_ASM(
      {
        if (Module.onGameStatus) Module.onGameStatus(UTF8ToString($0), $1);
      },
      what, value);
}

void OneFrame() {
  if (game->ended) return;
  try {
    if (game->redrawEachFrame) game->window->ForceRedraw();
    const double started = emscripten_get_now();
    const bool goesOn = game->driver->Frame();
    const double took = emscripten_get_now() - started;
    game->frameMsTotal += took;
    game->frameMsWorst = std::max(game->frameMsWorst, took);
    ++game->frames;
    if (!goesOn) {
      game->ended = true;
      FinishRun(*game->world, 0);
      TellPage("ended", 0);
      emscripten_cancel_main_loop();
    }
  } catch (const std::exception& e) {
    LogError(std::string("frame failed: ") + e.what());
  }
}

int Start(const AppOptions& options, bool redrawEachFrame) {
  WorldConfig config;
  config.dataFolder = ResolveDataFolder(options.dataDir);
  OpenLogFile(config.dataFolder);
  auto service = std::make_unique<RoomServiceRun>(options.serverUrl, config.dataFolder, options.embeddedPort);
  SetDefaultRoomService(service->Settings());
  config.seed = SeedForThisRun(options);
  std::string why;
  auto window = SdlBackend::Open(WindowOptions{.width = 720, .height = 1280}, why);
  if (!window) {
    std::cerr << "pondra-ludo: cannot open the canvas: " << why << "\n";
    return 1;
  }
  game = new PageGame;
  game->service = std::move(service);
  game->redrawEachFrame = redrawEachFrame;
  game->window = std::move(window);
  game->recorder = std::make_unique<RecordingBackend>(game->window.get());
  game->recorder->recording = false;
  game->world = std::make_unique<World>(config, *game->recorder);
  game->window->Attach(*game->world);
  BootGame(*game->world, options);
  game->driver = std::make_unique<WindowDriver>(*game->world, *game->window,
                                                options.fast ? WindowDriver::Pace::Fast : WindowDriver::Pace::RealTime);
  game->console = std::make_unique<ScriptConsole>(*game->driver, game->recorder.get());
  AddGameConsoleCommands(*game->console);
  game->driver->RunFrames(2);  // the first scene is shown
  TellPage("firstFrame", 0);
  if (!options.script.empty()) {
    game->recorder->recording = true;
    int status = 2;
    try {
      status = RunGameScript(*game->driver, game->recorder.get(), options.script);
    } catch (const std::exception& e) {
      std::cerr << "script: " << e.what() << "\n";
    }
    game->recorder->recording = false;
    TellPage("script", status);
  }
  emscripten_set_main_loop(OneFrame, 0, 0);
  return 0;
}

}  // namespace
}  // namespace pondra

// Called by the page once the data folder is read from the browser's storage. `script` is the
// path of a console script the page wrote (empty for none), `server` the address of the server
// that served the page (room and record service), `seed` 0 for a fresh draw; `bench` draws every
// frame even when nothing changed.
extern "C" EMSCRIPTEN_KEEPALIVE int pondra_start(const char* script, const char* server, double seed, int bench) {
  pondra::AppOptions options;
  options.dataDir = "/data";
  options.script = script ? script : "";
  options.fast = !options.script.empty();  // a script's frames are fixed 1/60 s steps, as --fast
  options.serverUrl = server ? server : "";
  if (seed > 0) options.seed = static_cast<std::uint64_t>(seed);
  try {
    return pondra::Start(options, bench != 0);
  } catch (const std::exception& e) {
    std::cerr << "pondra-ludo: " << e.what() << "\n";
    return 1;
  }
}

// The state the console's `print [PATH]` writes, as JSON text, for the page and its tests.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pondra_state(const char* path) {
  static std::string text;
  if (!pondra::game) return "null";
  try {
    text = pondra::game->console->State(path ? path : "", false).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    text = "null";
  }
  return text.c_str();
}

// One console line run in the page between two of the browser's frames, for a driver that plays
// a scenario against the network (a room by code): its waits are its own polls of pondra_state,
// since the network's answers come only while the browser runs. Answers JSON {"status", "out"}:
// the console's exit status of that line and what it printed.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pondra_command(const char* line) {
  static std::string text;
  if (!pondra::game) return "{\"status\":2,\"out\":\"the game has not started\"}";
  const std::string command = line ? line : "";
  std::istringstream first(command);
  std::string name, how;
  first >> name >> how;
  std::ostringstream out;
  int status = 2;
  if (name == "wait" || name == "until" || (name == "online" && how != "step")) {
    out << name << ": waits in the page are the driver's polls between the browser's frames\n";
  } else {
    pondra::game->recorder->recording = true;  // `print` reports what the game did from here on
    try {
      std::istringstream script(command);
      status = pondra::game->console->Run(script, out, "page");
    } catch (const std::exception& e) {
      out << e.what() << "\n";
    }
  }
  text = nlohmann::json{{"status", status}, {"out", out.str()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return text.c_str();
}

// The canvas's pixels: the page shows the canvas over the whole page and asks for that size
// times the screen's density, so a phone's dense screen gets a sharp frame; the game lays
// itself out for the page's shape as it does for a desktop window's.
extern "C" EMSCRIPTEN_KEEPALIVE void pondra_resize(int width, int height) {
  if (!pondra::game || width <= 0 || height <= 0) return;
  pondra::game->window->ResizeWindow(std::min(width, 4096), std::min(height, 4096));
}

// The frames since the last call: how many, their mean and worst time in milliseconds (JSON).
extern "C" EMSCRIPTEN_KEEPALIVE const char* pondra_frame_times() {
  static std::string text;
  if (!pondra::game) return "null";
  auto& g = *pondra::game;
  text = nlohmann::json{{"frames", g.frames}, {"meanMs", g.frames ? g.frameMsTotal / g.frames : 0.0}, {"worstMs", g.frameMsWorst}}
             .dump();
  g.frames = 0;
  g.frameMsTotal = g.frameMsWorst = 0;
  return text.c_str();
}

int main() { return 0; }  // the page calls pondra_start when the storage is ready
