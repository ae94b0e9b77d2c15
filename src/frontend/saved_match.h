#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "match/match_log.h"

namespace pondra {

class World;

// An offline match as it stands between two rolls: its set-up (size, kind, seat names), the
// seat to move, every token's path index, the finishing order so far, and the match's log.
// Kept as "match-in-progress.json" in the data folder, replaced whole after every played roll,
// so a crash or a closed window loses at most the roll being played.
struct SavedMatch {
  int players = 0;
  bool computer = false;
  std::array<std::string, 4> names;
  int turn = 0;                                 // seat 0 to 3
  std::array<std::array<int, 4>, 4> indices{};  // seat, token
  std::vector<std::string> finishingOrder;
  std::string firstColour;  // the colour of the first seat to complete ("" when none)
  MatchLog log;
};

std::filesystem::path SavedMatchFile(const World& world);
bool WriteSavedMatch(const World& world, const SavedMatch& match);
// The saved match, if there is one. A file that cannot be read as one is moved aside as
// "match-in-progress.json.damaged", logged, and reads as none.
std::optional<SavedMatch> ReadSavedMatch(const World& world);
void ClearSavedMatch(const World& world);

}  // namespace pondra
