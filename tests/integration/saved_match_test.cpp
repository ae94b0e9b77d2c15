/*
 * Follows the save file of an unfinished match in a data folder that belongs to the test. A played
 * roll leaves a save; a result, or answering NO to the offer to continue, removes it, and NO also
 * adds the match's rolls to the device's dice statistics.
 */
#include <gtest/gtest.h>

#include "frontend/dice_statistics.h"
#include "frontend/saved_match.h"
#include "offline_game.h"
#include "temp_folder.h"

namespace pondra {
namespace {

using test::OfflineGame;

TEST(SavedMatch, EveryPlayedRollIsSavedAndADecidedMatchClearsTheSave) {
  test::TempFolder folder;
  OfflineGame g(folder.Path());
  ASSERT_TRUE(g.StartFromMenu(false, 2, {"Ann", "Bob"}));
  EXPECT_FALSE(ReadSavedMatch(g.world()));  // nothing played yet
  g.PlaceAllAt(40);
  // A 2 would carry a token from 40 past 41, so none moves; the turn passes and the roll is logged
  // with token 0.
  ASSERT_TRUE(g.PlayUntil({2}, [&] { return g.game()->PlayerTurn == Player::Player3; }));
  g.f.RunFrames(1);
  auto saved = ReadSavedMatch(g.world());
  ASSERT_TRUE(saved);
  // Seats are saved counting from 0, so 2 is Player3.
  EXPECT_EQ(saved->turn, 2);
  EXPECT_EQ(saved->players, 2);
  EXPECT_FALSE(saved->computer);
  EXPECT_EQ(saved->names[0], "Ann");
  EXPECT_EQ(saved->names[2], "Bob");
  EXPECT_EQ(saved->indices[0], (std::array<int, 4>{40, 40, 40, 40}));
  EXPECT_EQ(saved->log.rolls, (std::vector<LoggedRoll>{{0, 2, 0}}));
  ASSERT_TRUE(g.PlayUntilResult({1, 1, 1, 1}));
  EXPECT_FALSE(std::filesystem::exists(SavedMatchFile(g.world())));
}

TEST(SavedMatch, ANewGameInsteadOfTheSavedOneClearsItAndCountsItsRolls) {
  test::TempFolder folder;
  {
    OfflineGame g(folder.Path());
    ASSERT_TRUE(g.StartFromMenu(true, 2));
    ASSERT_TRUE(g.PlayUntil({3, 4}, [&] { return g.game()->Log.rolls.size() == 2 && g.game()->Dice1 == 0; }));
    g.f.RunFrames(1);
    ASSERT_TRUE(ReadSavedMatch(g.world()));
  }  // the process ends with the match unfinished
  // The second game starts on the same folder and finds the save the first one left.
  OfflineGame g(folder.Path());
  EXPECT_EQ(g.StackNames(), "ContinueMatch");
  ASSERT_TRUE(g.f.Press("Canvas/ContinueMatch/Content/NO"));
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "");
  EXPECT_FALSE(std::filesystem::exists(SavedMatchFile(g.world())));
  DiceStatistics device = LoadDeviceDiceStatistics(g.world());
  EXPECT_EQ(device.rolls, 2);
  // The value n is counted at position n - 1: the 3 and the 4 land at positions 2 and 3.
  EXPECT_EQ(device.faces, (std::array<long, 6>{0, 0, 1, 1, 0, 0}));
}

}  // namespace
}  // namespace pondra
