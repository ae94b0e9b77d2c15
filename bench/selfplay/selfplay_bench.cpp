// Self-play: whole four-seat matches against the computer, in virtual time, through the real
// board, rules and computer driver; seat 1 (a person in the game) is played here by the same
// tactics as the computer seats. Reports matches per second, rolls per match and the share of
// wins by seat, for balancing and for the cost of a match.
//
//   selfplay_bench [--benchmark_filter=...]   (the argument is the frame step in game seconds)
//   SELFPLAY_SEED=N selfplay_bench ...         (another seed for the dice than the world's own)
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "accounts/score_manager.h"
#include "app/application.h"
#include "computer/boat_perfomance.h"
#include "frontend/main_screen.h"
#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/headless/headless_backend.h"

namespace pondra {
namespace {

// Counts the rolls by their sound and records nothing else, so a long run keeps no history.
class CountingBackend : public HeadlessBackend {
 public:
  void PlayOneShot(int, const std::string& clip, float) override {
    if (clip == "dice") ++rolls;
  }
  long rolls = 0;
};

// Tool only: plays seat 1 as the computer plays its seats. It presses the dice button when the
// seat may roll and, when the roll leaves a choice, taps the token the tactics pick.
class SeatOneByTactics : public Component {
 public:
  void Start() override { StartRoutine(Play()); }

 private:
  // A computer seat needs at least 2 s for a turn, so while another seat plays it looks again
  // every 2 s; on its own turn it rolls and chooses in one go.
  Routine Play() {
    // Both live on this component's board node, which outlives the routine.
    Gameplay* game = GetNode().GetComponent<Gameplay>();
    BoatPerfomance* boat = GetNode().GetComponent<BoatPerfomance>();
    for (;;) {
      if (!game || game->IsGameOver) co_return;
      if (game->PlayerTurn != Player::Player1) {
        co_await WaitForSeconds(2.0);
        continue;
      }
      Node* dice = game->Dices[0].Get();
      if (dice && dice->button && dice->button->interactable) {
        auto handlers = dice->button->onClick;
        for (auto& h : handlers) h();
      }
      if (game->Dice1 != 0 && !game->IsDice1IsMovable && !game->IsDice1IsMoved && game->MovableKookari.size() >= 2) {
        int d = game->Dice1;
        Node* pick = d == 6 ? boat->FreedomAnyKookari(Player::Player1, d) : nullptr;
        if (!pick) pick = boat->KillAnyKookari(Player::Player1, d);
        if (!pick) pick = boat->SafePositionKookari(Player::Player1, d);
        if (!pick) pick = boat->MoveAheadKookari(Player::Player1, d);
        if (pick) game->IsKookariMovable(pick->Name(), KookariIndex(pick), false);
      }
      co_await WaitForSeconds(0.5);
    }
  }
};

void BM_SelfPlay(benchmark::State& state) {
  SetStderrLevel(LogLevel::Error);
  RegisterGameComponents();
  const double frameStep = static_cast<double>(state.range(0));
  CountingBackend backend;
  WorldConfig config;
  config.name = "selfplay";
  World world(config, backend);
  World::Scope scope(world);
  // Every run replays the same matches from the world's fixed seed; SELFPLAY_SEED gives another
  // stream, so that shares by seat can be judged over independent batches.
  if (const char* seed = std::getenv("SELFPLAY_SEED")) world.Random().Seed(std::strtoull(seed, nullptr, 10));
  world.DontDestroyOnLoad(world.Instantiate("Managers/SoundsManager"));
  world.DontDestroyOnLoad(world.Instantiate("Managers/ScoreManager"));
  Node* menuNode = world.CreateNode("Menu");
  world.DontDestroyOnLoad(menuNode);
  auto* menu = menuNode->AddComponent<MainScreen>();
  auto* score = ScoreManager::instace();
  std::array<long, kSeatCount> wins{};
  long matches = 0, unfinished = 0;
  for (auto _ : state) {
    menu->IsComputer = true;
    score->ClearMatchSize();
    score->FourPlayer = true;
    score->ClearFinishingOrder();
    Node* board = world.Instantiate("Gameplay/Gameplay", nullptr, "Gameplay");
    auto* game = board->GetComponent<Gameplay>();
    board->AddComponent<SeatOneByTactics>();
    game->AndroidFourPlayer();
    // A four-seat match lasts a few hundred rolls; stop a runaway one rather than spin.
    for (int frame = 0; frame < 200000 && !game->IsGameOver; ++frame) world.Tick(frameStep);
    if (game->IsGameOver) {
      for (int k = 0; k < kSeatCount; ++k) wins[static_cast<std::size_t>(k)] += game->IsPlayerWin(static_cast<Player>(k)) ? 1 : 0;
    } else {
      ++unfinished;
    }
    ++matches;
    // The board and the result window that the match left behind.
    for (auto& child : std::vector<std::shared_ptr<Node>>(world.SceneRoot().Children())) world.Destroy(child.get());
    world.Tick(0);
  }
  state.counters["matches/s"] = benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kIsRate);
  state.counters["rolls/match"] = static_cast<double>(backend.rolls) / static_cast<double>(matches);
  for (int k = 0; k < kSeatCount; ++k)
    state.counters["wins_seat" + std::to_string(k + 1)] =
        static_cast<double>(wins[static_cast<std::size_t>(k)]) / static_cast<double>(matches);
  state.counters["unfinished"] = static_cast<double>(unfinished);
}

BENCHMARK(BM_SelfPlay)->Arg(1)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// A fixed batch from the world's fixed seed: the same builds' rules give the same rolls and wins
// to the last digit, so two builds compare their outcomes, not only their speed.
BENCHMARK(BM_SelfPlay)->Name("BM_SelfPlayBatch")->Arg(1)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pondra
