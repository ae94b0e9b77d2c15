#include "match/match_log.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/atomic_file.h"

namespace pondra {

namespace {
constexpr const char* kGame = "pondra-ludo match log";
constexpr int kVersion = 1;
const char* const kModes[] = {"LocalTwoPlayer",     "LocalThreePlayer",  "LocalFourPlayer", "AndroidTwoPlayer",
                              "AndroidThreePlayer", "AndroidFourPlayer", "OnlineTwoPlayer", "OnlineFourPlayer"};
}  // namespace

bool IsLoggedMode(const std::string& mode) {
  for (const char* m : kModes)
    if (mode == m) return true;
  return false;
}

nlohmann::json MatchLog::ToJson() const {
  std::string encoded;
  encoded.reserve(rolls.size() * 4);
  for (const LoggedRoll& r : rolls) {
    if (!encoded.empty()) encoded += ' ';
    encoded += static_cast<char>('1' + r.seat);
    encoded += static_cast<char>('0' + r.die);
    encoded += static_cast<char>('0' + r.token);
  }
  nlohmann::json j = {{"game", kGame},  {"version", kVersion}, {"mode", mode}, {"online", online}, {"seed", std::to_string(seed)},
                      {"names", names}, {"rolls", encoded}};
  if (final) j["final"] = *final;
  return j;
}

bool MatchLog::FromJson(const nlohmann::json& j, MatchLog& out, std::string& error) {
  if (!j.is_object() || j.value("game", std::string()) != kGame) {
    error = "not a match log of this game";
    return false;
  }
  if (j.value("version", 0) != kVersion) {
    error = "match log version " + std::to_string(j.value("version", 0)) + " is not known";
    return false;
  }
  MatchLog log;
  log.mode = j.value("mode", std::string());
  if (!IsLoggedMode(log.mode)) {
    error = "unknown mode '" + log.mode + "'";
    return false;
  }
  log.online = j.value("online", false);
  try {
    log.seed = std::stoull(j.value("seed", std::string("0")));
  } catch (const std::exception&) {
    error = "the seed is not a number";
    return false;
  }
  if (auto names = j.find("names"); names != j.end() && names->is_array())
    for (std::size_t k = 0; k < log.names.size() && k < names->size(); ++k)
      if ((*names)[k].is_string()) log.names[k] = (*names)[k].get<std::string>();
  std::istringstream rolls(j.value("rolls", std::string()));
  std::string roll;
  while (rolls >> roll) {
    const bool timedOut = roll.size() == 3 && roll[1] == '0' && roll[2] == '0';
    if (roll.size() != 3 || roll[0] < '1' || roll[0] > '4' ||
        ((roll[1] < '1' || roll[1] > '6' || roll[2] < '0' || roll[2] > '4') && !timedOut)) {
      error = "roll " + std::to_string(log.rolls.size() + 1) + " ('" + roll +
              "') is not seat 1-4, die 1-6, token 0-4, nor seat 1-4 timed out (00)";
      return false;
    }
    log.rolls.push_back({roll[0] - '1', roll[1] - '0', roll[2] - '0'});
  }
  if (auto f = j.find("final"); f != j.end()) {
    Board board{};
    bool ok = f->is_array() && f->size() == 4;
    for (std::size_t k = 0; ok && k < 4; ++k) {
      ok = (*f)[k].is_array() && (*f)[k].size() == 4;
      for (std::size_t t = 0; ok && t < 4; ++t) {
        ok = (*f)[k][t].is_number_integer() && (*f)[k][t].get<int>() >= 0 && (*f)[k][t].get<int>() <= 41;
        if (ok) board[k][t] = (*f)[k][t].get<int>();
      }
    }
    if (!ok) {
      error = "\"final\" is not four seats of four indices 0 to 41";
      return false;
    }
    log.final = board;
  }
  out = std::move(log);
  return true;
}

bool MatchLog::Save(const std::string& path, std::string& error) const {
  if (WriteFileAtomically(path, ToJson().dump() + "\n")) return true;
  error = "cannot write " + path;
  return false;
}

bool MatchLog::Load(const std::string& path, MatchLog& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  // With exceptions switched off, bad JSON comes back as a discarded value, tested next.
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    error = path + " is not JSON";
    return false;
  }
  return FromJson(j, out, error);
}

}  // namespace pondra
