/*
 * Counts dice rolls by face, tracks the longest wait for a six, and keeps running totals in a JSON
 * file in the data folder. Of builds the figures from a list of rolls, and
 * AddToDeviceDiceStatistics loads the stored totals, merges the new figures and writes them back.
 */
#include "frontend/dice_statistics.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
std::filesystem::path DeviceFile(const World& world) { return world.DataFolder() / "dice-statistics.json"; }
}  // namespace

DiceStatistics DiceStatistics::Of(const std::vector<LoggedRoll>& rolls) {
  DiceStatistics s;
  std::array<int, 4> waiting{};
  for (const LoggedRoll& r : rolls) {
    // Rolls with an impossible die or seat are skipped, which also keeps both array indexes in
    // range.
    if (r.die < 1 || r.die > 6 || r.seat < 0 || r.seat > 3) continue;
    ++s.faces[static_cast<std::size_t>(r.die - 1)];
    ++s.rolls;
    int& wait = waiting[static_cast<std::size_t>(r.seat)];
    // The six itself counts towards the wait: one seat rolling 3, 5, 6 has waited 3, then starts
    // from 0. A wait still open at the end counts too.
    ++wait;
    s.longestWait = std::max(s.longestWait, wait);
    if (r.die == 6) wait = 0;
  }
  return s;
}

void DiceStatistics::Add(const DiceStatistics& other) {
  for (std::size_t k = 0; k < faces.size(); ++k) faces[k] += other.faces[k];
  rolls += other.rolls;
  // Waits do not join across matches: 12 and 9 give 12, not 21.
  longestWait = std::max(longestWait, other.longestWait);
}

// The chance that the first wait - 1 rolls all miss a six: a wait of 3 gives (5/6)^2, about 0.69.
double FairChanceOfWaiting(int wait) { return wait <= 1 ? 1.0 : std::pow(5.0 / 6.0, wait - 1); }

DiceStatistics LoadDeviceDiceStatistics(const World& world) {
  DiceStatistics s;
  if (world.DataFolder().empty()) return s;
  const auto file = DeviceFile(world);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return s;
  try {
    std::ifstream in(file);
    auto j = nlohmann::json::parse(in);
    auto faces = j.at("faces").get<std::vector<long>>();
    if (faces.size() != 6) throw std::runtime_error("not six faces");
    for (std::size_t k = 0; k < 6; ++k) {
      if (faces[k] < 0) throw std::runtime_error("a negative count");
      s.faces[k] = faces[k];
      // The total is not stored in the file, so it is summed again from the faces.
      s.rolls += faces[k];
    }
    s.longestWait = std::max(0, j.at("longestWait").get<int>());
  } catch (const std::exception& e) {
    const auto kept = KeepDamagedFileAside(file);
    // If no copy could be kept, the damaged file is removed so that the next load does not meet it
    // again.
    if (kept.empty()) {
      std::error_code ignored;
      std::filesystem::remove(file, ignored);
    }
    LogWarning("the dice statistics " + file.string() + " are damaged (" + e.what() + "); kept as " + kept.string() +
               ", counting starts again");
    // Returns a fresh object because `s` may be partly filled when the error is thrown.
    return {};
  }
  return s;
}

void AddToDeviceDiceStatistics(const World& world, const DiceStatistics& match) {
  // A match without valid rolls leaves the file untouched.
  if (world.DataFolder().empty() || match.rolls == 0) return;
  DiceStatistics total = LoadDeviceDiceStatistics(world);
  total.Add(match);
  nlohmann::json j = {{"faces", total.faces}, {"longestWait", total.longestWait}};
  if (!WriteFileAtomically(DeviceFile(world), j.dump() + "\n")) LogError("cannot write " + DeviceFile(world).string());
}

}  // namespace pondra
