#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pondra {

// One roll of a match: the seat that rolled (0 to 3, as the recording phone seats them), the die
// value, and the number of the token it moved (1 to 4; 0 when the roll moved none). Die 0 is a
// turn of that seat that ran out of time (online): whatever it had rolled, the turn passed.
struct LoggedRoll {
  int seat = 0;
  int die = 0;
  int token = 0;
  bool TimedOut() const { return die == 0; }
  friend bool operator==(const LoggedRoll&, const LoggedRoll&) = default;
};

// The compact log of a match: its mode, the seed of the run, the seat names and every roll with
// its choice. The rules are the same on every board, so these alone play the match again to the
// same final board; an online match is logged the same way, since every phone applies the
// roller's die values and choices in lockstep ("online" is then true and the mode names the room
// size: "OnlineTwoPlayer" or "OnlineFourPlayer").
//
// On file: {"game": "pondra-ludo match log", "version": 1, "mode": ..., "online": bool,
//   "seed": "decimal", "names": [4 strings], "rolls": "162 150 ...", "final": [[4 indices] x 4]}: each roll three digits,
//   seat 1-4, die 1-6, token 0-4; a timed-out turn is seat 1-4, then "00".
struct MatchLog {
  std::string mode;
  bool online = false;
  std::uint64_t seed = 0;
  std::array<std::string, 4> names;
  std::vector<LoggedRoll> rolls;
  // The path index of every token (seat, token) when the log was saved; a replay checks it.
  using Board = std::array<std::array<int, 4>, 4>;
  std::optional<Board> final;

  nlohmann::json ToJson() const;
  // False with a reason when `j` is no match log this game can play.
  static bool FromJson(const nlohmann::json& j, MatchLog& out, std::string& error);
  bool Save(const std::string& path, std::string& error) const;  // replaces the file whole
  static bool Load(const std::string& path, MatchLog& out, std::string& error);
};

// The modes a log can name, as the match controllers call their set-ups.
bool IsLoggedMode(const std::string& mode);

}  // namespace pondra
