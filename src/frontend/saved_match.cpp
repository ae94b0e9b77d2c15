#include "frontend/saved_match.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
// Written into each file and compared for equality on reading, so raising it makes older files
// count as damaged. A file without a version reads as 0 and is refused too.
constexpr int kVersion = 1;

// Two seats play 1 and 3, three seats 1 to 3, four every seat.
bool SeatPlays(int players, int seat) { return players == 2 ? seat == 0 || seat == 2 : seat < players; }

bool SeatHasFinished(const SavedMatch& m, int seat) {
  const auto& tokens = m.indices[static_cast<std::size_t>(seat)];
  return std::all_of(tokens.begin(), tokens.end(), [](int index) { return index == 41; });
}

// A match as the rules could have left it between two rolls: the seats outside the match keep
// their tokens in the yard, the seat to move plays in it, and the match is not yet decided
// (against the computer the first seat to complete decides; on one phone the match goes on
// while two seats still play).
bool IsPlayable(const SavedMatch& m, std::string& error) {
  int stillPlaying = 0, finished = 0;
  for (int seat = 0; seat < 4; ++seat) {
    const auto& tokens = m.indices[static_cast<std::size_t>(seat)];
    if (!SeatPlays(m.players, seat)) {
      if (std::any_of(tokens.begin(), tokens.end(), [](int index) { return index != 0; })) {
        error = "a seat outside the match has tokens on the board";
        return false;
      }
      continue;
    }
    if (SeatHasFinished(m, seat))
      ++finished;
    else
      ++stillPlaying;
  }
  if (!SeatPlays(m.players, m.turn)) {
    error = "the seat to move is not in the match";
    return false;
  }
  if (stillPlaying < 2 || (m.computer && finished > 0)) {
    error = "the match is already decided";
    return false;
  }
  return true;
}

bool Parse(const nlohmann::json& j, SavedMatch& out, std::string& error) {
  if (!j.is_object() || j.value("version", 0) != kVersion) {
    error = "not a saved match of this version";
    return false;
  }
  SavedMatch m;
  m.players = j.value("players", 0);
  m.computer = j.value("computer", false);
  m.turn = j.value("turn", -1);
  if (m.players < 2 || m.players > 4 || m.turn < 0 || m.turn > 3) {
    error = "players or turn out of range";
    return false;
  }
  const auto& names = j.at("names");
  const auto& indices = j.at("indices");
  if (!names.is_array() || names.size() != 4 || !indices.is_array() || indices.size() != 4) {
    error = "names or indices are not four seats";
    return false;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    m.names[k] = names[k].get<std::string>();
    if (!indices[k].is_array() || indices[k].size() != 4) {
      error = "a seat has not four tokens";
      return false;
    }
    for (std::size_t t = 0; t < 4; ++t) {
      int index = indices[k][t].get<int>();
      if (index < 0 || index > 41) {
        error = "a token's index is out of range";
        return false;
      }
      m.indices[k][t] = index;
    }
  }
  if (!IsPlayable(m, error)) return false;
  m.finishingOrder = j.value("finishingOrder", std::vector<std::string>{});
  m.firstColour = j.value("firstColour", std::string());
  if (!MatchLog::FromJson(j.at("log"), m.log, error)) return false;
  out = std::move(m);
  return true;
}
}  // namespace

std::filesystem::path SavedMatchFile(const World& world) { return world.DataFolder() / "match-in-progress.json"; }

bool WriteSavedMatch(const World& world, const SavedMatch& m) {
  if (world.DataFolder().empty()) return false;  // a world without files (tests)
  nlohmann::json j = {{"version", kVersion},
                      {"players", m.players},
                      {"computer", m.computer},
                      {"names", m.names},
                      {"turn", m.turn},
                      {"indices", m.indices},
                      {"finishingOrder", m.finishingOrder},
                      {"firstColour", m.firstColour},
                      {"log", m.log.ToJson()}};
  if (WriteFileAtomically(SavedMatchFile(world), j.dump() + "\n")) return true;
  LogError("cannot save the match in progress to " + SavedMatchFile(world).string());
  return false;
}

std::optional<SavedMatch> ReadSavedMatch(const World& world) {
  if (world.DataFolder().empty()) return std::nullopt;
  const auto file = SavedMatchFile(world);
  std::error_code ec;
  // The error_code form does not throw; a file whose state cannot be determined is treated as
  // absent.
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  std::string error;
  SavedMatch m;
  try {
    // Declared inside the try block so that the stream is closed before the file is moved aside;
    // Windows can refuse to move a file that is still open.
    std::ifstream in(file);
    nlohmann::json j = nlohmann::json::parse(in);
    if (Parse(j, m, error)) return m;
  } catch (const std::exception& e) {
    error = e.what();
  }
  const auto kept = KeepDamagedFileAside(file);
  if (kept.empty()) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);  // never offered again, even when it cannot be kept
  }
  LogWarning("the saved match " + file.string() + " is damaged (" + error + "); it is kept as " + kept.string() +
             " and not offered");
  return std::nullopt;
}

void ClearSavedMatch(const World& world) {
  if (world.DataFolder().empty()) return;
  std::error_code ec;
  // Having no file to remove is not an error, and a failed removal is not reported.
  std::filesystem::remove(SavedMatchFile(world), ec);
}

}  // namespace pondra
