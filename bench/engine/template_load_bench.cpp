// Cost of making a window from a template with many siblings and of destroying it again: both
// should grow in proportion to the number of nodes.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <fstream>

#include "platform/core/world.h"
#include "platform/headless/headless_backend.h"

namespace pondra {
namespace {

std::filesystem::path WriteWideTemplate(int siblings) {
  auto folder = std::filesystem::temp_directory_path() / ("pondra-bench-templates-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Bench");
  std::ofstream out(folder / "Bench" / ("Wide" + std::to_string(siblings) + ".json"));
  out << "{\"name\": \"Wide\", \"children\": [";
  for (int i = 0; i < siblings; ++i) out << (i ? "," : "") << "{\"name\": \"C" << i << "\", \"image\": {\"picture\": \"dot\"}}";
  out << "]}";
  return folder;
}

// One iteration: a fresh world (the library caches a file once read), the window made, then
// destroyed at the end of a frame.
void BM_TemplateSiblings(benchmark::State& state) {
  const int siblings = static_cast<int>(state.range(0));
  auto folder = WriteWideTemplate(siblings);
  HeadlessBackend backend;
  for (auto _ : state) {
    WorldConfig config;
    config.templatesFolder = folder;
    World world(config, backend);
    World::Scope scope(world);
    Node* window = world.Instantiate("Bench/Wide" + std::to_string(siblings));
    if (!window || window->Children().size() != static_cast<std::size_t>(siblings)) state.SkipWithError("template not built");
    world.Destroy(window);
    world.Tick(1.0 / 60.0);
  }
  state.SetItemsProcessed(state.iterations() * siblings);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TemplateSiblings)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pondra
