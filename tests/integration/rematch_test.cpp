#include <gtest/gtest.h>

#include "match/get_current_index.h"
#include "offline_game.h"

namespace pondra {
namespace {

using test::OfflineGame;

struct RematchCase {
  const char* title;
  bool computer;
  int players;
  std::vector<std::string> typed;
  std::vector<int> dice;           // the first match, to its result
  std::vector<std::string> names;  // seats 1 to 4 of both matches
  std::vector<bool> outOfMatch;    // seats marked finished from the set-up
};

const RematchCase kCases[] = {
    {"LocalTwoPlayer with typed names",
     false,
     2,
     {"Ann", "Bob"},
     {1, 1, 1, 1},
     {"Ann", "", "Bob", ""},
     {false, true, false, true}},
    {"AndroidThreePlayer", true, 3, {}, {1, 1, 1, 1}, {"You", "CPU1", "CPU2", ""}, {false, false, false, true}},
};

TEST(Rematch, PlayAgainSeatsTheSameNamesOnAFreshBoard) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    OfflineGame g;
    ASSERT_TRUE(g.StartFromMenu(c.computer, c.players, c.typed));
    // From index 40 a token needs exactly a 1 to reach the last index, 41, so four ones can bring
    // one seat's four tokens home.
    g.PlaceAllAt(40);
    ASSERT_TRUE(g.PlayUntilResult(c.dice));
    g.f.RunFrames(1);
    // Kept only to compare its address with the next board's; it is not dereferenced after the
    // press.
    Gameplay* first = g.game();
    ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Extras/PlayAgain")) << g.f.LastError();
    g.CloseInterstitial();
    g.f.RunFrames(2);
    EXPECT_EQ(g.StackNames(), "Gameplay");
    Gameplay* again = g.game();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_FALSE(again->IsGameOver);
    EXPECT_EQ(again->PlayerTurn, Player::Player1);
    const std::string* names[] = {&g.menu().Player1Name, &g.menu().Player2Name, &g.menu().Player3Name, &g.menu().Player4Name};
    for (int k = 0; k < kSeatCount; ++k) {
      SCOPED_TRACE(k + 1);
      EXPECT_EQ(*names[k], c.names[static_cast<std::size_t>(k)]);
      EXPECT_EQ(again->IsPlayerWin(static_cast<Player>(k)), c.outOfMatch[static_cast<std::size_t>(k)]);
      if (!c.names[static_cast<std::size_t>(k)].empty()) {
        EXPECT_EQ(g.world().Find("Canvas/Gameplay/Content/PlayerNamePanel/Player" + std::to_string(k + 1) + "/Text")->text->text,
                  c.names[static_cast<std::size_t>(k)]);
      }
      // Index 0 is the yard, so nothing may remain of the placing at 40.
      for (Node* token : again->TokensOf(static_cast<Player>(k))) EXPECT_EQ(KookariIndex(token), 0);
    }
    EXPECT_EQ(g.menu().IsComputer, c.computer);
    EXPECT_EQ(again->IsPlayingAsBoat, c.computer);
    EXPECT_EQ(g.score().TwoPlayer, c.players == 2);
    EXPECT_EQ(g.score().ThreePlayer, c.players == 3);
    // The new match plays as the first did: the person's die can be pressed.
    EXPECT_TRUE(again->Dices[0]->button->interactable);
  }
}

TEST(Rematch, HomeStillReturnsToTheMenu) {
  OfflineGame g;
  ASSERT_TRUE(g.StartFromMenu(true, 2));
  g.PlaceAllAt(40);
  ASSERT_TRUE(g.PlayUntilResult({1, 1, 1, 1}));
  g.f.RunFrames(1);
  ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Home"));
  g.CloseInterstitial();
  g.f.RunFrames(2);
  // The main menu is not listed in the stack: an empty string goes together with an active
  // MainMenu.
  EXPECT_EQ(g.StackNames(), "");
  EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
  EXPECT_EQ(g.game(), nullptr);
}

}  // namespace
}  // namespace pondra
