// Frame cost of the engine with a busy scene: nodes with an updating component, live routines
// waiting on timers, running tweens, and (optionally) the draw list the window renders from.
#include <benchmark/benchmark.h>

#include "platform/core/draw_list.h"
#include "platform/core/world.h"
#include "platform/headless/headless_backend.h"

namespace pondra {
namespace {

class DrawingBackend : public HeadlessBackend {
 public:
  bool drawing = false;
  std::size_t drawn = 0;
  bool WantsDrawList() const override { return drawing; }
  void Render(const DrawList& frame) override { drawn += frame.items.size(); }
};

struct Spinner : Component {
  void Update() override { GetNode().rotationZ += 1.0f; }
};

struct Ticker : Component {
  Routine Loop(double period) {
    for (;;) co_await WaitForSeconds(period);
  }
};

void BuildScene(World& world, int nodes, int routines, int tweens) {
  World::Scope scope(world);
  Node* root = world.CreateNode("Root");
  std::vector<Node*> all;
  for (int i = 0; i < nodes; ++i) {
    Node* parent = all.empty() || i % 10 == 0 ? root : all[static_cast<std::size_t>(i - 1)];
    Node* n = world.CreateNode("N" + std::to_string(i), parent);
    n->image = Image{};
    n->AddComponent<Spinner>();
    all.push_back(n);
  }
  Node* host = world.CreateNode("Host");
  auto* ticker = host->AddComponent<Ticker>();
  for (int i = 0; i < routines; ++i) ticker->StartRoutine(ticker->Loop(0.05 + (i % 97) * 0.01));
  for (int i = 0; i < tweens; ++i) {
    Node* n = all.empty() ? world.CreateNode("T", root) : all[static_cast<std::size_t>(i) % all.size()];
    if (i >= nodes) n = world.CreateNode("T" + std::to_string(i), root);
    world.Tweens().MoveAnchored(*n, {100, 100, 0}, 2.0).SetLoopPingPong();
  }
}

void BM_Frame(benchmark::State& state) {
  DrawingBackend backend;
  backend.drawing = state.range(3) != 0;
  World world({}, backend);
  BuildScene(world, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  world.Tick(1.0 / 60);
  for (auto _ : state) world.Tick(1.0 / 60);
  state.counters["routines"] = static_cast<double>(world.Routines().LiveCount());
  state.counters["tweens"] = static_cast<double>(world.Tweens().LiveCount());
}

// nodes, routines, tweens, draw list
BENCHMARK(BM_Frame)
    ->Args({2000, 0, 0, 0})
    ->Args({0, 10000, 0, 0})
    ->Args({2000, 0, 2000, 0})
    ->Args({2000, 10000, 2000, 0})
    ->Args({2000, 10000, 2000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pondra
