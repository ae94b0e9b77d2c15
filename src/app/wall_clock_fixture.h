#pragma once
// The world of a headless game run (`--headless`, one phone) and how its frames keep time.
#include <chrono>

#include "platform/headless/headless_fixture.h"

namespace pondra {

// A headless game talking to a room service that others share runs its frames at the wall
// clock's pace while it is in a room or joining one, so its game time and the service's clock
// agree (docs/architecture.md, "Clocks"); so it does while it connects or waits for an HTTP
// answer, so that a wait of N game seconds gives the network N seconds. Otherwise (the menu,
// offline matches) it runs in virtual time as fast as it can.
class WallClockFixture : public HeadlessFixture {
 public:
  // `paced`: the run talks to a room service.
  WallClockFixture(Options options, bool paced) : HeadlessFixture(std::move(options)), paced_(paced) {}
  void RunFrames(int frames) override;
  void RunSeconds(double seconds) override;

 private:
  bool OnServiceTime();
  void Pace();

  bool paced_;
  bool anchored_ = false;
  std::chrono::steady_clock::time_point wallAnchor_;
  double gameAnchor_ = 0;
};

}  // namespace pondra
