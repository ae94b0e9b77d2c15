// The match log of an online board: every phone logs the rolls and choices of every seat, its
// own and those that came from the other phones, so the log plays the match again offline.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "match/match_replay.h"
#include "online_table.h"

namespace pondra::test {
namespace {

// The game process replaying `file` headless: its exit status and what it wrote.
std::pair<int, std::string> ReplayInTheGame(const std::filesystem::path& data, const std::string& file) {
  const std::string command =
      std::string(PONDRA_LUDO_BINARY) + " --headless --server off --data-dir " + data.string() + " --replay " + file + " 2>&1";
  FILE* run = popen(command.c_str(), "r");
  if (!run) return {-1, "could not start the game"};
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
  const int status = pclose(run);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(OnlineMatchLog, EachPhonesLogOfATwoPhoneMatchReplaysToThatPhonesFinalBoard) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  ASSERT_TRUE(t.PlayToResult());
  const TempFolder folder;
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    MatchEngine* rules = t.Rules(n);
    ASSERT_NE(rules, nullptr);
    MatchLog log = rules->Log;
    EXPECT_EQ(log.mode, "OnlineTwoPlayer");
    EXPECT_TRUE(log.online);
    // Both seats' rolls and choices are there, as this phone seats them (its own is seat 1).
    int rolls[4] = {}, choices[4] = {};
    for (const LoggedRoll& r : log.rolls) {
      ++rolls[r.seat];
      choices[r.seat] += r.token != 0;
    }
    EXPECT_EQ(rolls[1] + rolls[3], 0);
    EXPECT_GT(choices[0], 4);
    EXPECT_GT(choices[2], 4);
    // The room's first roll was actor 1's: seat 1 on phone 1, seat 3 on phone 2.
    ASSERT_FALSE(log.rolls.empty());
    EXPECT_EQ(log.rolls.front().seat, n == 1 ? 0 : 2);

    log.final = BoardIndices(*rules);
    const std::string file = (folder.Path() / ("online-" + std::to_string(n) + ".json")).string();
    std::string error;
    ASSERT_TRUE(log.Save(file, error)) << error;
    const auto [status, output] = ReplayInTheGame(folder.Path() / "data", file);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("the same final board as the log's"), std::string::npos) << output;
  }
}

TEST(OnlineMatchLog, TurnsThatRanOutAreLoggedAndTheLogStillReplaysToThatPhonesFinalBoard) {
  OnlineTable t(2);
  ASSERT_TRUE(t.ready);
  ASSERT_TRUE(t.StartRandom(1, 2));
  ASSERT_TRUE(t.StartRandom(2, 2));
  ASSERT_TRUE(t.WaitAllRunning());
  // Turn 1: phone 1 rolls a six and leaves the choice of four tokens until the time is up.
  // Turn 2: phone 2 does not roll at all.
  t.world(1).Random().QueueInt(6);
  ASSERT_TRUE(t.table().RunUntil([&] { return t.PlayOwnSeat(1); }, 5));
  ASSERT_TRUE(t.table().RunUntil([&] { return t.Turn(1) == 3 && t.Turn(2) == 3; }, 40));
  ASSERT_TRUE(t.PlayToResult());

  const TempFolder folder;
  const char* opening[] = {"", "160 100 300 ", "360 300 100 "};  // as each phone seats the room
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("phone " + std::to_string(n));
    MatchEngine* rules = t.Rules(n);
    ASSERT_NE(rules, nullptr);
    MatchLog log = rules->Log;
    ASSERT_GE(log.rolls.size(), 3u);
    EXPECT_TRUE(log.rolls[1].TimedOut());
    EXPECT_TRUE(log.rolls[2].TimedOut());
    EXPECT_EQ(log.ToJson()["rolls"].get<std::string>().rfind(opening[n], 0), 0u) << log.ToJson()["rolls"];
    log.final = BoardIndices(*rules);
    const std::string file = (folder.Path() / ("timed-out-" + std::to_string(n) + ".json")).string();
    std::string error;
    ASSERT_TRUE(log.Save(file, error)) << error;
    MatchLog loaded;
    ASSERT_TRUE(MatchLog::Load(file, loaded, error)) << error;
    EXPECT_EQ(loaded.rolls, log.rolls);
    const auto [status, output] = ReplayInTheGame(folder.Path() / "data", file);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("the same final board as the log's"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace pondra::test
