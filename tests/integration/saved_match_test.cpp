#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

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

// A saved match that the rules could never have left (edited by hand, or written by a faulty
// build) is not offered: it is set aside like a damaged file, and a playable one still is offered.
TEST(SavedMatch, ASaveTheRulesCouldNotHaveLeftIsSetAsideAndNotOffered) {
  const auto playable = [] {
    MatchLog log;
    log.mode = "LocalFourPlayer";
    return nlohmann::json{{"version", 1},
                          {"players", 4},
                          {"computer", false},
                          {"names", {"Ann", "Bob", "Cy", "Di"}},
                          {"turn", 1},
                          {"indices", {{41, 41, 41, 41}, {0, 5, 0, 0}, {12, 0, 0, 0}, {0, 0, 0, 0}}},
                          {"finishingOrder", {"Ann"}},
                          {"firstColour", "Red"},
                          {"log", log.ToJson()}};
  };
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> edit;
    bool offered;
  };
  const Case cases[] = {
      {"as the rules left it", [](nlohmann::json&) {}, true},
      {"every token home",
       [](nlohmann::json& j) {
         j["indices"] = {{41, 41, 41, 41}, {41, 41, 41, 41}, {41, 41, 41, 41}, {41, 41, 41, 41}};
       },
       false},
      {"one seat left to play",
       [](nlohmann::json& j) {
         j["indices"] = {{41, 41, 41, 41}, {41, 41, 41, 41}, {41, 41, 41, 41}, {0, 3, 0, 0}};
       },
       false},
      {"tokens of a seat outside a two-seat match",
       [](nlohmann::json& j) {
         j["players"] = 2;
         j["turn"] = 0;
       },
       false},
      {"the seat to move outside a three-seat match",
       [](nlohmann::json& j) {
         j["players"] = 3;
         j["turn"] = 3;
       },
       false},
      {"a computer match whose first seat has completed",
       [](nlohmann::json& j) {
         j["computer"] = true;
         j["log"]["mode"] = "AndroidFourPlayer";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder folder;
    nlohmann::json j = playable();
    c.edit(j);
    std::ofstream(folder.Path() / "match-in-progress.json") << j.dump();
    OfflineGame g(folder.Path());
    EXPECT_EQ(g.StackNames(), c.offered ? "ContinueMatch" : "");
    EXPECT_EQ(std::filesystem::exists(folder.Path() / "match-in-progress.json.damaged"), !c.offered);
  }
}

}  // namespace
}  // namespace pondra
