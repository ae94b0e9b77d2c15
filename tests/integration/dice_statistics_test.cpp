#include <gtest/gtest.h>

#include "frontend/dice_statistics.h"
#include "offline_game.h"
#include "temp_folder.h"

namespace pondra {
namespace {

using test::OfflineGame;

// Every token one square before the centre: only a 1 moves. Seat 1 throws 2, 6, 3 and seat 3
// throws 5, 1, 1, 1, 1 and completes: eight rolls.
const std::vector<int> kRolls = {2, 5, 6, 3, 1, 1, 1, 1};

std::string CellText(OfflineGame& g, int row, const char* column) {
  Node* cell = g.world().Find("Canvas/DiceStats/Content/Rows/Row" + std::to_string(row) + "/" + column);
  return cell && cell->text ? cell->text->text : "<none>";
}

TEST(DiceStatistics, AWindowCountsExactlyTheRollsOfTheMatchAndOfTheDevice) {
  test::TempFolder folder;
  OfflineGame g(folder.Path());
  for (int match = 1; match <= 2; ++match) {
    SCOPED_TRACE(match);
    if (match == 1) {
      ASSERT_TRUE(g.StartFromMenu(false, 2));
    } else {
      ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Extras/PlayAgain"));
      g.CloseInterstitial();
      g.f.RunFrames(2);
    }
    g.PlaceAllAt(40);
    ASSERT_TRUE(g.PlayUntilResult(kRolls));
    g.f.RunFrames(1);
    ASSERT_EQ(g.game()->Log.rolls.size(), kRolls.size());
    ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Extras/DiceStats")) << g.f.LastError();
    EXPECT_EQ(g.StackNames(), "Gameplay,WinningScreen,DiceStats");
    // Rows: rolls, faces 1 to 6, sixes per roll, longest wait. The device holds every match
    // played here, this one included.
    struct Row {
      int row;
      std::string match, device, fair;
    };
    const Row rows[] = {
        {0, "8", match == 1 ? "8" : "16", ""},
        {1, "4  50.0%", match == 1 ? "4  50.0%" : "8  50.0%", "16.7%"},
        {2, "1  12.5%", match == 1 ? "1  12.5%" : "2  12.5%", "16.7%"},
        {4, "0  0.0%", "0  0.0%", "16.7%"},
        {6, "1  12.5%", match == 1 ? "1  12.5%" : "2  12.5%", "16.7%"},
        {7, "0.125", "0.125", "0.167"},
        {8, "5", "5", ""},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(r.row);
      EXPECT_EQ(CellText(g, r.row, "Match"), r.match);
      EXPECT_EQ(CellText(g, r.row, "Device"), r.device);
      EXPECT_EQ(CellText(g, r.row, "Fair"), r.fair);
    }
    // (5/6)^4 of a fair die's waits for a six last five rolls or more.
    EXPECT_NE(g.world().Find("Canvas/DiceStats/Content/Caption")->text->text.find("5 rolls or more for a six in 48.2%"),
              std::string::npos);
    g.f.Press("Canvas/DiceStats/Content/Close");
    g.f.RunFrames(1);
    EXPECT_EQ(g.StackNames(), "Gameplay,WinningScreen");
  }
  // Home: the match is counted once on the device, however it was left.
  ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Home"));
  g.CloseInterstitial();
  g.f.RunFrames(2);
  DiceStatistics device = LoadDeviceDiceStatistics(g.world());
  EXPECT_EQ(device.rolls, 16);
  EXPECT_EQ(device.faces, (std::array<long, 6>{8, 2, 2, 0, 2, 2}));
  // From the menu: the last match beside the device's totals.
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/DiceStats")) << g.f.LastError();
  EXPECT_EQ(CellText(g, 0, "Match"), "8");
  EXPECT_EQ(CellText(g, 0, "Device"), "16");
}

TEST(DiceStatistics, TheLongestWaitIsTheMostRollsOneSeatMadeUntilItsSix) {
  struct Case {
    const char* what;
    std::vector<LoggedRoll> rolls;
    int longest;
  };
  const Case cases[] = {
      {"no rolls", {}, 0},
      {"a six at once", {{0, 6, 1}}, 1},
      {"seats wait apart", {{0, 2, 0}, {2, 3, 0}, {0, 4, 0}, {2, 6, 0}, {0, 6, 0}}, 3},
      {"a wait still open counts", {{1, 6, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DiceStatistics::Of(c.rolls).longestWait, c.longest);
    EXPECT_EQ(DiceStatistics::Of(c.rolls).rolls, static_cast<long>(c.rolls.size()));
  }
}

}  // namespace
}  // namespace pondra
