// The game as a player starts it, measured from outside: time from starting the process to its
// first drawn frame, resident memory once it shows its screen, and processor use while it sits
// at a screen. Run it under a virtual X server with the dummy sound device:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env SDL_AUDIODRIVER=dummy build/bench/window/window_process_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/window/game_process.h"

namespace pondra {
namespace {

std::filesystem::path FreshDataFolder() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() / ("pondra-bench-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

// range(0): 0 the game's own first screens, 1 a still board screen (bench/window/assets), 2 a
// match against the computer waiting for the person's roll (the turn arrow bobbing, the die
// pulsing).
std::vector<std::string> Environment(int still) {
  return {std::string("PONDRA_ASSETS=") + (still == 1 ? PONDRA_BENCH_ASSETS : PONDRA_GAME_ASSETS)};
}

std::vector<std::string> Arguments(int still, const std::filesystem::path& data) {
  std::vector<std::string> args{"--data-dir", data.string()};
  if (still != 2) return args;
  auto script = data / "waiting.script";
  std::ofstream(script) << "match AndroidFourPlayer\nwait 60\n";
  args.insert(args.end(), {"--script", script.string()});
  return args;
}

void BM_TimeToFirstFrame(benchmark::State& state) {
  std::vector<double> all;
  for (auto _ : state) {
    auto data = FreshDataFolder();
    GameProcess game(PONDRA_GAME, {"--data-dir", data.string()}, Environment(0));
    double ms = game.MillisecondsUntil("first frame drawn", 20);
    game.Stop();
    std::filesystem::remove_all(data);
    if (ms < 0) {
      state.SkipWithError("the game drew no frame");
      return;
    }
    all.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2];
  state.counters["max_ms"] = all.back();
}
BENCHMARK(BM_TimeToFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_IdleScreen(benchmark::State& state) {
  for (auto _ : state) {
    auto data = FreshDataFolder();
    int still = static_cast<int>(state.range(0));
    GameProcess game(PONDRA_GAME, Arguments(still, data), Environment(still));
    if (game.MillisecondsUntil("first frame drawn", 20) < 0) {
      state.SkipWithError("the game drew no frame");
      return;
    }
    sleep(3);  // let it reach its screen and settle
    state.counters["rss_mb"] = game.ResidentMegabytes();
    double before = game.CpuSeconds();
    const double seconds = 10;
    usleep(static_cast<useconds_t>(seconds * 1e6));
    state.counters["cpu_percent"] = (game.CpuSeconds() - before) / seconds * 100;
    game.Stop();
    std::filesystem::remove_all(data);
  }
}
BENCHMARK(BM_IdleScreen)->ArgName("still")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pondra
