#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <cstdlib>
#include <ctime>
#include <map>

#include "frontend/replay_list.h"
#include "frontend/replay_player.h"
#include "match/match_replay.h"
#include "offline_game.h"
#include "platform/core/draw_list.h"
#include "platform/core/input_state.h"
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
    std::string command = std::string(PONDRA_LUDO_BINARY) + " --headless --server off --data-dir " +
                          (folder.Path() / "data").string() + " --replay " + c.file + " 2>&1";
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

// ---------------------------------------------------------------- replays watched in the game

namespace fs = std::filesystem;

// A log saved as the result screen saves it, written at `when` (seconds after the epoch).
void SaveLog(const MatchLog& log, const fs::path& file, std::time_t when) {
  std::string error;
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(log.Save(file.string(), error)) << error;
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

// Every file of the data folder with its bytes, but the settings, the log and the device id
// (written by any run).
std::map<std::string, std::string> DataFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    const std::string name = fs::relative(item.path(), folder).string();
    if (name.find("settings") != std::string::npos || name.find(".log") != std::string::npos || name == "device-id") continue;
    std::ifstream in(item.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

std::string Text(OfflineGame& g, const std::string& path) {
  Node* n = g.world().Find(path);
  return n && n->text ? n->text->text : "<no " + path + ">";
}

// The replay list opened from the main menu.
::testing::AssertionResult OpenList(OfflineGame& g) {
  if (!g.f.Press("Canvas/MainMenu/Replays")) return ::testing::AssertionFailure() << g.f.LastError();
  g.f.RunSeconds(1);  // the window slides in
  if (g.StackNames() != "Replays") return ::testing::AssertionFailure() << "stack: " << g.StackNames();
  return ::testing::AssertionSuccess();
}

TEST(ReplayList, ShowsTheLogsNewestFirstWithModeDateAndWinnerAPageAtATime) {
  setenv("TZ", "UTC", 1);
  tzset();
  test::TempFolder folder;
  const fs::path replays = folder.Path() / "data" / "replays";
  // Seat 1 and seat 3 finished; seat 3's last roll came first, so seat 3 won.
  MatchLog local;
  local.mode = "LocalFourPlayer";
  local.names = {"Ann", "Bob", "Cid", "Dee"};
  local.rolls = {{0, 6, 1}, {2, 6, 1}, {2, 3, 1}, {0, 2, 1}, {1, 4, 0}};
  local.final = MatchLog::Board{{{41, 41, 41, 41}, {0, 0, 0, 0}, {41, 41, 41, 41}, {5, 0, 0, 0}}};
  MatchLog computer;
  computer.mode = "AndroidTwoPlayer";
  computer.names = {"You", "", "CPU1", ""};
  computer.rolls = {{0, 6, 1}, {2, 5, 0}};
  computer.final = MatchLog::Board{{{3, 0, 0, 0}, {0, 0, 0, 0}, {41, 41, 41, 41}, {0, 0, 0, 0}}};
  MatchLog online = computer;
  online.mode = "OnlineFourPlayer";
  online.online = true;
  online.names = {"", "", "", ""};
  online.final = MatchLog::Board{{{0, 0, 0, 0}, {41, 41, 41, 41}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  MatchLog unfinished = computer;
  unfinished.final.reset();

  const std::time_t jan5 = 1799143200;  // 2027-01-05 10:00 UTC
  SaveLog(local, replays / "match-1.json", jan5);
  SaveLog(computer, replays / "match-2.json", jan5 + 60);
  SaveLog(online, replays / "match-9.json", jan5 + 120);
  SaveLog(online, replays / "match-10.json", jan5 + 120);  // the same minute: the higher number first
  SaveLog(unfinished, replays / "match-3.json", jan5 - 86400);
  for (int n = 4; n <= 5; ++n) SaveLog(computer, replays / ("match-" + std::to_string(n) + ".json"), jan5 - 2 * 86400 - n);
  std::ofstream(replays / "match-6.json") << "{\"game\": \"pondra-ludo match log\", \"version\": 1, \"rolls\": \"7";
  fs::last_write_time(replays / "match-6.json",
                      fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(jan5 + 180)));
  std::ofstream(replays / "notes.txt") << "not a log";

  OfflineGame g(folder.Path() / "data");
  ASSERT_TRUE(OpenList(g));
  EXPECT_EQ(Text(g, "Canvas/Replays/Content/Message"), "");
  const std::string dot = "  \xC2\xB7  ";
  const std::pair<std::string, std::string> page1[] = {
      {"match-6.json", "2027-01-05 10:03" + dot + "Cannot be played: the file is not JSON"},
      {"Online, 4 players", "2027-01-05 10:02" + dot + "Winner: Yellow" + dot + "2 rolls"},
      {"Online, 4 players", "2027-01-05 10:02" + dot + "Winner: Yellow" + dot + "2 rolls"},
      {"Vs computer, 2 players", "2027-01-05 10:01" + dot + "Winner: CPU1" + dot + "2 rolls"},
      {"Pass and play, 4 players", "2027-01-05 10:00" + dot + "Winner: Cid" + dot + "5 rolls"},
      {"Vs computer, 2 players", "2027-01-04 10:00" + dot + "No winner" + dot + "2 rolls"},
  };
  for (std::size_t r = 0; r < std::size(page1); ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    const std::string row = "Canvas/Replays/Content/Rows/Row" + std::to_string(r);
    EXPECT_EQ(Text(g, row + "/Title"), page1[r].first);
    EXPECT_EQ(Text(g, row + "/Detail"), page1[r].second);
  }
  auto* list = g.world().Find("Canvas/Replays")->GetComponent<ReplayList>();
  ASSERT_EQ(list->Entries().size(), 8u);
  EXPECT_EQ(list->Entries()[1].file.filename(), "match-10.json");
  EXPECT_EQ(list->Entries()[2].file.filename(), "match-9.json");
  EXPECT_EQ(Text(g, "Canvas/Replays/Content/Page"), "1 / 2");
  EXPECT_FALSE(g.world().Find("Canvas/Replays/Content/Newer")->button->interactable);

  ASSERT_TRUE(g.f.Press("Canvas/Replays/Content/Older")) << g.f.LastError();
  g.f.RunFrames(1);
  EXPECT_EQ(Text(g, "Canvas/Replays/Content/Page"), "2 / 2");
  EXPECT_EQ(Text(g, "Canvas/Replays/Content/Rows/Row0/Detail"), "2027-01-03 09:59" + dot + "Winner: CPU1" + dot + "2 rolls");
  EXPECT_EQ(Text(g, "Canvas/Replays/Content/Rows/Row1/Detail"), "2027-01-03 09:59" + dot + "Winner: CPU1" + dot + "2 rolls");
  EXPECT_EQ(g.world().Find("Canvas/Replays/Content/Rows/Row2"), nullptr);
  EXPECT_FALSE(g.world().Find("Canvas/Replays/Content/Older")->button->interactable);

  // The damaged file says so when chosen and the list stays.
  ASSERT_TRUE(g.f.Press("Canvas/Replays/Content/Newer")) << g.f.LastError();
  g.f.RunFrames(1);
  ASSERT_TRUE(g.f.Press("Canvas/Replays/Content/Rows/Row0")) << g.f.LastError();
  EXPECT_EQ(Text(g, "Canvas/Replays/Content/Message"), "This replay does not fit its board: the file is not JSON");
  EXPECT_EQ(g.StackNames(), "Replays");
  // The back key leaves the list to the menu.
  g.world().Input().Queue(BackKey{});
  g.f.RunFrames(2);
  EXPECT_EQ(g.StackNames(), "");
  EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveInHierarchy());
}

TEST(ReplayList, SaysSoWhenThereIsNothingToWatch) {
  test::TempFolder folder;
  OfflineGame g(folder.Path() / "data");
  ASSERT_TRUE(OpenList(g));
  EXPECT_EQ(Text(g, "Canvas/Replays/Content/Message"), "No replays yet: \"Save replay\" on a result screen keeps one.");
  EXPECT_EQ(g.world().Find("Canvas/Replays/Content/Rows/Row0"), nullptr);
}

// A played match saved from its result screen, in a data folder that then holds its dice
// statistics too; the log, or a failure.
MatchLog PlayAndSave(const fs::path& data, std::uint64_t seed, bool computer, int players) {
  OfflineGame g(data);
  g.world().Random().Seed(seed);
  EXPECT_TRUE(g.StartFromMenu(computer, players));
  EXPECT_TRUE(g.PlayUntilResult({}, 20000));
  g.f.RunFrames(1);
  EXPECT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Extras/SaveReplay")) << g.f.LastError();
  g.world().Input().Queue(BackKey{});  // Home: the match's rolls are counted now
  g.f.RunFrames(2);
  MatchLog log;
  std::string error;
  fs::path newest;
  for (const auto& item : fs::directory_iterator(data / "replays"))
    if (newest.empty() || fs::last_write_time(item.path()) > fs::last_write_time(newest)) newest = item.path();
  EXPECT_TRUE(MatchLog::Load(newest.string(), log, error)) << error;
  return log;
}

TEST(ReplayPlayer, AReplayAt16xEndsOnTheLoggedBoardWithItsResultAndLeavesNoTrace) {
  struct Case {
    const char* what;
    std::uint64_t seed;
    bool computer;
    int players;
    bool online;
  };
  const Case cases[] = {{"against three computer seats", 2024, true, 4, false}, {"an online room of two", 5, false, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    const fs::path data = folder.Path() / "data";
    MatchLog log = PlayAndSave(data, c.seed, c.computer, c.players);
    ASSERT_TRUE(log.final);
    if (c.online) {
      log.mode = "OnlineTwoPlayer";
      log.online = true;
      std::string error;
      ASSERT_TRUE(log.Save((data / "replays" / "match-1.json").string(), error)) << error;
    }
    const auto before = DataFiles(data);
    ASSERT_TRUE(before.count("dice-statistics.json"));

    OfflineGame g(data);
    const int won = g.score().WinningHands, lost = g.score().LosingHands;
    ASSERT_TRUE(OpenList(g));
    ASSERT_TRUE(g.f.Press("Canvas/Replays/Content/Rows/Row0")) << g.f.LastError();
    g.f.RunFrames(1);
    ASSERT_NE(g.game(), nullptr);
    EXPECT_EQ(g.StackNames(), "Gameplay");
    EXPECT_EQ(Text(g, "Canvas/ReplayBanner/Bar/Title"), "Replay");
    ASSERT_TRUE(g.f.Press("Canvas/ReplayBanner/Bar/Speed16")) << g.f.LastError();
    EXPECT_EQ(g.world().TimeScale(), 16);
    // A tap on the board (its first seat's die) lands on the banner's blocker, not on the board.
    EXPECT_EQ(HitTest(g.world(), ComputeCanvasTransform(*g.game()->Dices[0].Get()).position),
              g.world().Find("Canvas/ReplayBanner/Blocker"));
    auto* replay = g.game()->GetNode().GetComponent<MatchReplay>();
    ASSERT_TRUE(g.f.RunUntil([&] { return g.world().Find("Canvas/WinningScreen") && replay->Done(); }, 20000));
    EXPECT_EQ(replay->Problem(), "");
    EXPECT_EQ(BoardIndices(*g.game()), *log.final);
    g.f.RunFrames(2);
    EXPECT_EQ(g.world().TimeScale(), 1);  // the result screen comes at its own pace
    EXPECT_EQ(Text(g, "Canvas/ReplayBanner/Progress"), "End of the replay");
    EXPECT_FALSE(g.world().Find("Canvas/WinningScreen/Content/Extras/PlayAgain")->ActiveInHierarchy());
    EXPECT_FALSE(g.world().Find("Canvas/WinningScreen/Content/Extras/SaveReplay")->ActiveInHierarchy());
    // The dice statistics show the replayed match beside the device's unchanged totals.
    ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Extras/DiceStats")) << g.f.LastError();
    g.f.RunSeconds(1);
    EXPECT_EQ(Text(g, "Canvas/DiceStats/Content/Rows/Row0/Match"), std::to_string(log.rolls.size()));
    EXPECT_EQ(Text(g, "Canvas/DiceStats/Content/Rows/Row0/Device"), std::to_string(log.rolls.size()));
    g.world().Input().Queue(BackKey{});
    g.f.RunFrames(2);
    // Home on the result leaves to the list, the back key the list to the menu.
    ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Home")) << g.f.LastError();
    g.f.RunSeconds(1);
    EXPECT_EQ(g.StackNames(), "Replays");
    EXPECT_EQ(g.world().Find("Canvas/ReplayBanner"), nullptr);
    EXPECT_EQ(Text(g, "Canvas/Replays/Content/Message"), "");
    g.world().Input().Queue(BackKey{});
    g.f.RunFrames(2);
    EXPECT_EQ(g.StackNames(), "");
    EXPECT_EQ(g.score().WinningHands, won);
    EXPECT_EQ(g.score().LosingHands, lost);
    EXPECT_EQ(DataFiles(data), before);
  }
}

// A replay of the match in the log's mode, started from the list of a data folder holding only it.
struct WatchedLog {
  test::TempFolder folder;
  OfflineGame g;
  explicit WatchedLog(const MatchLog& log)
      : g((SaveLog(log, folder.Path() / "data" / "replays" / "match-1.json", 1799143200), folder.Path() / "data")) {}
  ::testing::AssertionResult Start() {
    if (auto r = OpenList(g); !r) return r;
    if (!g.f.Press("Canvas/Replays/Content/Rows/Row0")) return ::testing::AssertionFailure() << g.f.LastError();
    g.f.RunFrames(1);
    if (!g.game()) return ::testing::AssertionFailure() << "no board";
    return ::testing::AssertionSuccess();
  }
  MatchReplay& replay() { return *g.game()->GetNode().GetComponent<MatchReplay>(); }
};

TEST(ReplayPlayer, PauseStopsTheBoardAndPlayGoesOn) {
  WatchedLog w(RecordFourSeatComputerMatch(11));
  ASSERT_TRUE(w.Start());
  OfflineGame& g = w.g;
  ASSERT_TRUE(g.f.RunUntil([&] { return w.replay().RollsPlayed() >= 5 && g.game()->IsDice1IsMovable; }, 600));
  ASSERT_TRUE(g.f.Press("Canvas/ReplayBanner/Bar/Pause")) << g.f.LastError();
  EXPECT_EQ(Text(g, "Canvas/ReplayBanner/Bar/Pause/Text"), "Play");
  const std::size_t rolls = w.replay().RollsPlayed();
  const MatchLog::Board board = BoardIndices(*g.game());
  auto positions = [&] {
    std::vector<Vec3> all;
    for (int k = 0; k < kSeatCount; ++k)
      for (Node* token : g.game()->TokensOf(static_cast<Player>(k))) all.push_back(token->anchoredPosition);
    return all;
  };
  const std::vector<Vec3> held = positions();
  const Player turn = g.game()->PlayerTurn;
  g.f.RunSeconds(60);
  EXPECT_EQ(w.replay().RollsPlayed(), rolls);
  EXPECT_EQ(BoardIndices(*g.game()), board);
  EXPECT_EQ(g.game()->PlayerTurn, turn);
  EXPECT_TRUE(positions() == held);
  EXPECT_NE(Text(g, "Canvas/ReplayBanner/Progress").find("paused"), std::string::npos);
  ASSERT_TRUE(g.f.Press("Canvas/ReplayBanner/Bar/Pause")) << g.f.LastError();
  EXPECT_TRUE(g.f.RunUntil([&] { return w.replay().RollsPlayed() > rolls + 2; }, 60));
  // The back key leaves the replay to the list.
  g.world().Input().Queue(BackKey{});
  g.f.RunFrames(2);
  EXPECT_EQ(g.StackNames(), "Replays");
  EXPECT_EQ(g.game(), nullptr);
}

TEST(ReplayPlayer, ALogThatDoesNotFitItsBoardReturnsToTheListSayingWhy) {
  MatchLog played = RecordFourSeatComputerMatch(7);
  MatchLog sixBecomesFive = played;
  for (LoggedRoll& r : sixBecomesFive.rolls)
    if (r.die == 6) {
      r.die = 5;
      break;
    }
  MatchLog otherFinal = played;
  (*otherFinal.final)[1][0] = (*otherFinal.final)[1][0] == 0 ? 1 : 0;
  MatchLog impossibleToken = played;
  for (LoggedRoll& r : impossibleToken.rolls)
    if (r.seat == 0 && r.token != 0) {
      r.token = r.token == 4 ? 1 : r.token + 1;  // likely a token still in the yard with no six
      break;
    }
  struct Case {
    const char* what;
    const MatchLog& log;
    const char* says;
  };
  const Case cases[] = {{"a six changed to a five", sixBecomesFive, ""},
                        {"another final board", otherFinal, "the final board differs from the log's"},
                        {"another token chosen", impossibleToken, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedLog w(c.log);
    ASSERT_TRUE(w.Start());
    ASSERT_TRUE(w.g.f.Press("Canvas/ReplayBanner/Bar/Speed16")) << w.g.f.LastError();
    ASSERT_TRUE(w.g.f.RunUntil([&] { return w.g.StackNames() == "Replays"; }, 20000));
    const std::string message = Text(w.g, "Canvas/Replays/Content/Message");
    EXPECT_EQ(message.rfind("This replay does not fit its board: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(w.g.world().TimeScale(), 1);
    EXPECT_EQ(w.g.world().Find("Canvas/ReplayBanner"), nullptr);
  }
}

}  // namespace
}  // namespace pondra
