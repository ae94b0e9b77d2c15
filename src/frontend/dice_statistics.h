#pragma once

#include <array>
#include <string>
#include <vector>

#include "match/match_log.h"

namespace pondra {

class World;

// How the dice fell: rolls per face, and the longest wait for a six (the most rolls one seat
// made up to and including its next six; a wait still open when the match ended counts too).
struct DiceStatistics {
  std::array<long, 6> faces{};
  long rolls = 0;
  int longestWait = 0;

  static DiceStatistics Of(const std::vector<LoggedRoll>& rolls);
  void Add(const DiceStatistics& other);
  double SixesPerRoll() const { return rolls ? static_cast<double>(faces[5]) / static_cast<double>(rolls) : 0.0; }
};

// What a fair die gives: each face 1 in 6, and the chance that one seat waits `wait` rolls or
// more for a six, (5/6)^(wait - 1).
constexpr double kFairShare = 1.0 / 6.0;
double FairChanceOfWaiting(int wait);

// The totals over every match played on this device, kept as "dice-statistics.json" in the data
// folder (replaced whole; a damaged file is kept aside and counting starts again).
DiceStatistics LoadDeviceDiceStatistics(const World& world);
void AddToDeviceDiceStatistics(const World& world, const DiceStatistics& match);

}  // namespace pondra
