#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "match/match_replay.h"
#include "offline_game.h"
#include "temp_folder.h"

namespace pondra {
namespace {

using test::OfflineGame;

// A whole match from the menu, dice from the seeded source; a person taps the first token the
// roll can move.
MatchLog RecordMatch(std::uint64_t seed, bool computer, int players) {
  OfflineGame g;
  g.world().Random().Seed(seed);
  EXPECT_TRUE(g.StartFromMenu(computer, players));
  EXPECT_TRUE(g.PlayUntilResult({}, 20000));
  MatchLog log = g.game()->Log;
  log.final = BoardIndices(*g.game());
  return log;
}
MatchLog RecordFourSeatComputerMatch(std::uint64_t seed) { return RecordMatch(seed, true, 4); }

// Plays `log` on a fresh board of its mode, in a world seeded otherwise.
struct Replayed {
  bool done = false;
  std::string problem;
  MatchLog::Board board{};
};
Replayed Replay(const MatchLog& log, bool computer = true, int players = 4) {
  OfflineGame g;
  g.world().Random().Seed(99);
  EXPECT_TRUE(g.StartFromMenu(computer, players));
  auto* replay = g.game()->GetNode().AddComponent<MatchReplay>();
  replay->Play(log);
  Replayed out;
  if (!g.f.RunUntil([&] { return replay->Done(); }, 20000)) return out;
  out.done = true;
  out.problem = replay->Problem();
  out.board = BoardIndices(*g.game());
  g.f.RunFrames(1);
  return out;
}

TEST(Replay, AFourSeatComputerMatchReachesTheSameFinalBoard) {
  MatchLog log = RecordFourSeatComputerMatch(2024);
  ASSERT_GT(log.rolls.size(), 40u);
  EXPECT_EQ(log.mode, "AndroidFourPlayer");
  // The person's choices and the computer's are both in the log.
  int chosenBySeat1 = 0, chosenByComputer = 0;
  for (const LoggedRoll& r : log.rolls) (r.seat == 0 ? chosenBySeat1 : chosenByComputer) += r.token != 0;
  EXPECT_GT(chosenBySeat1, 0);
  EXPECT_GT(chosenByComputer, 0);

  // Through the file format and back, then played on a board whose own dice would differ.
  MatchLog loaded;
  std::string error;
  ASSERT_TRUE(MatchLog::FromJson(nlohmann::json::parse(log.ToJson().dump()), loaded, error)) << error;
  EXPECT_EQ(loaded.rolls, log.rolls);
  Replayed r = Replay(loaded);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.board, *log.final);
}

// An online match is logged as an offline one is: every phone applies the roller's die values
// and the choices, so the log of a two-seat room plays on a two-seat board of one phone.
TEST(Replay, ALogOfATwoSeatRoomPlaysOnATwoSeatBoard) {
  MatchLog log = RecordMatch(5, false, 2);
  log.mode = "OnlineTwoPlayer";
  log.online = true;
  MatchLog loaded;
  std::string error;
  ASSERT_TRUE(MatchLog::FromJson(log.ToJson(), loaded, error)) << error;
  EXPECT_TRUE(loaded.online);
  Replayed r = Replay(loaded, false, 2);
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.board, *log.final);
}

TEST(Replay, ALogThatDoesNotFitTheBoardStopsAsDiverged) {
  MatchLog log = RecordFourSeatComputerMatch(7);
  // The first six becomes a five: the seat cannot leave its yard, and the rolls that follow no
  // longer fit the board.
  for (LoggedRoll& r : log.rolls)
    if (r.die == 6) {
      r.die = 5;
      break;
    }
  Replayed r = Replay(log);
  ASSERT_TRUE(r.done);
  EXPECT_NE(r.problem, "");
}

TEST(Replay, TheResultScreenSavesTheLogAndTheGameReplaysItHeadless) {
  test::TempFolder folder;
  std::string good;
  MatchLog log;
  {
    OfflineGame g(folder.Path() / "data");
    g.world().Random().Seed(31);
    ASSERT_TRUE(g.StartFromMenu(true, 4));
    ASSERT_TRUE(g.PlayUntilResult({}, 20000));
    g.f.RunFrames(1);
    ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Extras/SaveReplay")) << g.f.LastError();
    good = (folder.Path() / "data" / "replays" / "match-1.json").string();
    EXPECT_EQ(g.f.backend().toasts.back(), "Replay saved: match-1.json");  // the path goes to the log
    std::string error;
    ASSERT_TRUE(MatchLog::Load(good, log, error)) << error;
    EXPECT_EQ(log.rolls, g.game()->Log.rolls);
    EXPECT_EQ(*log.final, BoardIndices(*g.game()));
    EXPECT_EQ(log.names[3], "CPU3");
  }
  std::string error;
  MatchLog altered = log;
  (*altered.final)[0][0] = (*altered.final)[0][0] == 0 ? 1 : 0;
  const std::string bad = (folder.Path() / "altered.json").string();
  ASSERT_TRUE(altered.Save(bad, error)) << error;
  std::ofstream(folder.Path() / "broken.json") << "{\"game\": \"pondra-ludo match log\", \"version\": 1, \"rolls\": \"7";

  struct Case {
    std::string file;
    int status;
    const char* says;
  };
  const Case cases[] = {{good, 0, "the same final board as the log's"},
                        {bad, 2, "the final board differs"},
                        {(folder.Path() / "broken.json").string(), 2, "is not JSON"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string command = std::string(PONDRA_LUDO_BINARY) + " --headless --server off --data-dir " + (folder.Path() / "data").string() +
                          " --replay " + c.file + " 2>&1";
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    int status = pclose(run);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace pondra
