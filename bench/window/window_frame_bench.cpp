// What drawing one frame in the window costs at a match screen: the board, 16 tokens, the turn
// arrow, four player panels with names and four draining turn rings. Every frame is drawn and
// presented in full (nothing is skipped as unchanged). Run it under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/window/window_frame_bench
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/core/world.h"
#include "platform/sdl/sdl_backend.h"

namespace pondra {
namespace {

Image Picture(const std::string& name, Color color = Color::White()) {
  Image image;
  image.picture = name;
  image.color = color;
  return image;
}

void BuildMatchScreen(World& world) {
  World::Scope scope(world);
  Node* screen = world.CreateNode("Gameplay");
  Node* back = world.CreateNode("Background", screen);
  back->size = {720, 1280};
  back->image = Picture("", {243, 235, 221, 255});
  Node* board = world.CreateNode("Board", screen);
  board->size = {470, 470};
  board->image = Picture("board");
  const char* colours[] = {"red", "yellow", "blue", "green"};
  const float yard[4][2] = {{-117, -117}, {117, -117}, {117, 117}, {-117, 117}};
  for (int seat = 0; seat < 4; ++seat)
    for (int n = 0; n < 4; ++n) {
      Node* token = world.CreateNode("Token_" + std::to_string(n + 1), board);
      token->size = {34, 34};
      token->anchoredPosition = {yard[seat][0] + (n % 2 ? 25.f : -25.f), yard[seat][1] + (n / 2 ? 25.f : -25.f), 0};
      token->image = Picture(std::string("token_") + colours[seat] + "_" + std::to_string(n + 1));
      token->drawLayer = n;
    }
  Node* arrow = world.CreateNode("HelpIndicator", screen);
  arrow->size = {80, 48};
  arrow->anchoredPosition = {0, -290, 0};
  arrow->image = Picture("turn_arrow");
  world.Tweens().MoveLocalX(*arrow, 10, 0.2).SetLoopPingPong();
  const float panels[4][2] = {{-200, -400}, {200, -400}, {200, 400}, {-200, 400}};
  for (int seat = 0; seat < 4; ++seat) {
    Node* panel = world.CreateNode("PlayerInfo" + std::to_string(seat + 1), screen);
    panel->size = {260, 110};
    panel->anchoredPosition = {panels[seat][0], panels[seat][1], 0};
    panel->image = Picture("panel");
    Node* ring = world.CreateNode("Player" + std::to_string(seat + 1) + "Timer", panel);
    ring->size = {90, 90};
    ring->anchoredPosition = {-75, 0, 0};
    ring->image = Picture("ring", {67, 160, 71, 255});
    Node* avatar = world.CreateNode("Profile", panel);
    avatar->size = {72, 72};
    avatar->anchoredPosition = {-75, 0, 0};
    avatar->image = Picture(seat == 0 ? "avatar_guest" : "avatar_computer");
    Node* name = world.CreateNode("Name", panel);
    name->size = {140, 40};
    name->anchoredPosition = {45, 0, 0};
    name->text = Text{};
    name->text->text = seat == 0 ? "You" : "CPU" + std::to_string(seat);
  }
}

void Percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// A window (no vsync: the drawing is measured, not the wait for the screen) showing the match
// screen, one frame in.
struct MatchWindow {
  explicit MatchWindow(benchmark::State& state) {
    WindowOptions options;
    options.vsync = false;
    options.audio = false;
    std::string error;
    window = SdlBackend::Open(options, error);
    if (!window) {
      state.SkipWithError(("no window: " + error).c_str());
      return;
    }
    world = std::make_unique<World>(WorldConfig{}, *window);
    window->Attach(*world);
    BuildMatchScreen(*world);
  }
  ~MatchWindow() { world.reset(); }
  double TimedFrame() {
    auto start = std::chrono::steady_clock::now();
    window->PumpEvents();
    world->Tick(1.0 / 60);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  std::unique_ptr<SdlBackend> window;
  std::unique_ptr<World> world;
};

// Every frame drawn in full; the four rings drain as in an online turn.
void BM_MatchFrame(benchmark::State& state) {
  MatchWindow m(state);
  if (!m.window) return;
  m.world->Tick(1.0 / 60);
  std::vector<Node*> rings;
  for (int seat = 1; seat <= 4; ++seat)
    rings.push_back(m.world->Find("Gameplay/PlayerInfo" + std::to_string(seat) + "/Player" + std::to_string(seat) + "Timer"));
  std::vector<double> ms;
  float fill = 1;
  for (auto _ : state) {
    fill = fill <= 0 ? 1 : fill - 1.0f / 900;  // a 15-second turn drains the ring
    for (Node* r : rings) r->image->fillAmount = fill;
    m.window->ForceRedraw();
    ms.push_back(m.TimedFrame());
  }
  Percentiles(state, ms);
  state.SetLabel(m.window->RendererName() + " " + std::to_string(m.window->View().width) + "x" +
                 std::to_string(m.window->View().height));
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

// A still screen: no node changes, so a frame costs the engine's work and the check only.
void BM_StillFrame(benchmark::State& state) {
  MatchWindow m(state);
  if (!m.window) return;
  m.world->Tweens().CancelAll(*m.world->Find("Gameplay/HelpIndicator"));
  m.world->Tick(1.0 / 60);
  std::vector<double> ms;
  for (auto _ : state) ms.push_back(m.TimedFrame());
  Percentiles(state, ms);
}
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace
}  // namespace pondra
