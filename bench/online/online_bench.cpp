// Online play over loopback: four phones of this process against the game's own server on an
// ephemeral port play whole matches. Reports
//   - the time from a person's press of the die to the roll being applied on each of the other
//     three phones (their network poll hands it to the rules), p50 and p99;
//   - the client's network cost per frame with four phones (the four network polls of a frame);
//   - the main thread's CPU while one connected game idles on the main menu at 60 frames/s.
//
//   online_bench [MATCHES] [IDLE_SECONDS]   (defaults 3 and 10)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/phone_table.h"
#include "app/room_service_setup.h"
#include "frontend/main_screen.h"
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/start_online_game.h"
#include "platform/console/scripted_input.h"
#include "platform/core/log.h"
#include "platform/net/net_loop.h"
#include "platform/net/room_client.h"

namespace pondra {
namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

template <class F>
auto On(World& w, F f) {
  World::Scope scope(w);
  return f();
}

struct Figures {
  std::vector<double> pressToApplied;  // µs
  std::vector<double> pollPerFrame;    // µs, four phones
  long frames = 0, turns = 0;
};

bool Running(PhoneTable& table) {
  for (int n = 1; n <= table.Count(); ++n)
    if (On(table.Phone(n).world(), [] {
          auto* t = StartOnlineGame::Instance();
          return t && t->turnManager && t->turnManager->Turn() > 0;
        }) == false)
      return false;
  return true;
}

bool AllResults(PhoneTable& table) {
  for (int n = 1; n <= table.Count(); ++n)
    if (!table.Phone(n).world().Find("Canvas/WinningScreen")) return false;
  return true;
}

bool pollSender = getenv("BENCH_POLL_SENDER") != nullptr;

void PlayMatch(const std::string& url, std::uint64_t seed, Figures& f) {
  PhoneTable::Options o;
  o.service.url = url;
  o.seed = seed;
  PhoneTable table(o);
  for (int i = 0; i < 4; ++i) table.AddPhone();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  auto ready = [&] {
    for (int n = 1; n <= 4; ++n)
      if (!On(table.Phone(n).world(), [] {
            auto* r = MultiplayerManager::Instance();
            return MainScreen::instace() && r && r->IsConnectedAndReady();
          }))
        return false;
    return true;
  };
  while (!ready() && Clock::now() < deadline) table.RunFrames(1);
  for (int n = 1; n <= 4; ++n) {
    table.Phone(n).Press("Canvas/MainMenu/PlayOnline");
    table.Phone(n).Press("Canvas/SelectPlayer/Content/FourPlayer");
  }
  while (!Running(table) && Clock::now() < deadline + std::chrono::seconds(10)) table.RunFrames(1);

  std::vector<MultiplayerManager*> rooms;
  for (int n = 1; n <= 4; ++n) rooms.push_back(On(table.Phone(n).world(), [] { return MultiplayerManager::Instance(); }));
  const double gameDeadline = table.Phone(1).world().Time() + 3600;
  while (!AllResults(table) && table.Phone(1).world().Time() < gameDeadline) {
    bool acted = false;
    for (int n = 1; n <= 4 && !acted; ++n) {
      World& w = table.Phone(n).world();
      auto* online = On(w, [] { return OnlineGamePlay::Instance(); });
      if (!online || online->IsGameOver || online->PlayerTurn != Player::Player1) continue;
      Node* die = online->Dices[0].Get();
      if (die && die->button && die->button->interactable && !online->RollInProgress()) {
        // The press, then each other phone's network poll until its rules have the roll.
        std::vector<std::uint64_t> applied;
        for (int m = 1; m <= 4; ++m)
          applied.push_back(On(table.Phone(m).world(), [] { return StartOnlineGame::Instance()->RollsApplied(); }));
        // The person's press: queued for the sender's next frame, which runs it (and sends the
        // roll at its end); the clock starts before that frame.
        std::string error;
        const auto pressed = Clock::now();
        QueuePress(w, die->Path(), error);
        w.Tick(1.0 / 60.0);
        for (int m = 1; m <= 4; ++m) {
          if (m == n) continue;
          World& other = table.Phone(m).world();
          auto* theirs = On(other, [] { return StartOnlineGame::Instance(); });
          const auto before = applied[static_cast<std::size_t>(m - 1)];
          const auto giveUp = Clock::now() + std::chrono::seconds(2);
          while (theirs->RollsApplied() == before && Clock::now() < giveUp) {
            // The sender's loop too when asked: its bytes leave in its loop's polls.
            if (pollSender) On(w, [&] { rooms[static_cast<std::size_t>(n - 1)]->Loop()->Poll(); });
            On(other, [&] { rooms[static_cast<std::size_t>(m - 1)]->Loop()->Poll(); });
          }
          f.pressToApplied.push_back(Micros(Clock::now() - pressed));
        }
        acted = true;
      } else if (online->MovableKookari.size() > 1 && !online->IsDice1IsMovable && !online->IsDice1IsMoved &&
                 online->Dice1 != 0) {
        table.Phone(n).TapNode(online->MovableKookari.front()->Path());
        acted = true;
      }
    }
    if (acted) continue;
    // A frame: first the four network polls, timed, then the frame (whose own poll finds them done).
    const auto polls = Clock::now();
    for (int n = 1; n <= 4; ++n) On(table.Phone(n).world(), [&] { rooms[static_cast<std::size_t>(n - 1)]->Loop()->Poll(); });
    f.pollPerFrame.push_back(Micros(Clock::now() - polls));
    table.RunFrames(1);
    ++f.frames;
  }
  f.turns += On(table.Phone(1).world(), [] { return StartOnlineGame::Instance()->turnManager->Turn(); });
}

double IdleCpuShare(const std::string& url, double seconds) {
  PhoneTable::Options o;
  o.service.url = url;
  PhoneTable table(o);
  table.AddPhone();
  World& w = table.Phone(1).world();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!On(w, [] {
    auto* r = MultiplayerManager::Instance();
    return MainScreen::instace() && r && r->IsConnectedAndReady();
  }) && Clock::now() < deadline)
    table.RunFrames(1);
  // As the window runs it: one frame every 1/60 s of wall time.
  const double cpu0 = ThreadCpuSeconds();
  const auto start = Clock::now();
  auto next = start;
  const int frames = static_cast<int>(seconds * 60);
  for (int i = 0; i < frames; ++i) {
    w.Tick(1.0 / 60.0);
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  return (ThreadCpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace
}  // namespace pondra

int main(int argc, char** argv) {
  using namespace pondra;
  const int matches = argc > 1 ? std::atoi(argv[1]) : 3;
  const double idleSeconds = argc > 2 ? std::atof(argv[2]) : 10;
  SetStderrLevel(getenv("BENCH_LOG") ? LogLevel::Info : LogLevel::Error);
  const auto dir = std::filesystem::temp_directory_path() / ("pondra-online-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    RoomServiceRun service("", dir, 0, true);
    Figures f;
    for (int m = 0; m < matches; ++m) PlayMatch(service.Settings().url, 0x5EED + static_cast<std::uint64_t>(m) * 7, f);
    std::printf("four-phone matches: %d, turns %ld, frames %ld\n", matches, f.turns, f.frames);
    std::printf("press to roll applied on another phone (%zu samples): p50 %.0f us, p99 %.0f us, max %.0f us\n",
                f.pressToApplied.size(), Percentile(f.pressToApplied, 0.5), Percentile(f.pressToApplied, 0.99),
                Percentile(f.pressToApplied, 1.0));
    double sum = 0;
    for (double v : f.pollPerFrame) sum += v;
    std::printf("network polls per frame, four phones: mean %.1f us, p99 %.1f us\n",
                f.pollPerFrame.empty() ? 0 : sum / static_cast<double>(f.pollPerFrame.size()), Percentile(f.pollPerFrame, 0.99));
    std::printf("idle connected game, main thread: %.2f %% of a core over %.0f s at 60 frames/s\n",
                100 * IdleCpuShare(service.Settings().url, idleSeconds), idleSeconds);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
