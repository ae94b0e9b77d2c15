#include <gtest/gtest.h>

#include "offline_game.h"
#include "results/win_kookari_collector.h"

namespace pondra {
namespace {

using test::OfflineGame;

std::vector<std::string> Names(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

struct ModeCase {
  const char* title;
  bool computer;
  int players;
  std::vector<std::string> typed;  // names typed for seats 1..n of the selection window
  std::vector<int> dice;           // every roll of the match, in order
  std::vector<std::string> order;  // the finishing order the result reads
  const char* text;
  const char* picture;
  bool winScreen;
};

// Every token starts one square before the centre: a 1 brings one home (and gives another
// roll), a 2 cannot move and passes the turn.
const ModeCase kModes[] = {
    {"AndroidTwoPlayer, the person completes first", true, 2, {}, {1, 1, 1, 1}, Names({"You", "CPU1"}), "You WIN", "token_red_1", true},
    {"AndroidTwoPlayer, the computer completes first", true, 2, {}, {2, 1, 1, 1, 1}, Names({"CPU1", "You"}), "CPU1 WIN", "token_red_1", false},
    {"AndroidThreePlayer, seat 2 completes first", true, 3, {}, {2, 1, 1, 1, 1}, Names({"CPU1", "You", "CPU2"}), "CPU1 WIN", "token_red_1", false},
    {"AndroidFourPlayer, the person completes first", true, 4, {}, {1, 1, 1, 1}, Names({"You", "CPU1", "CPU2", "CPU3"}), "You WIN", "token_red_1", true},
    {"LocalTwoPlayer, seat 3 completes first", false, 2, Names({"Ann", ""}), {2, 1, 1, 1, 1}, Names({"Player3", "Ann"}), "Player3 WIN", "token_blue_1", true},
    {"LocalThreePlayer, seats 2 then 3", false, 3, Names({"Ann", "Bob", "Cy"}), {2, 1, 1, 1, 1, 1, 1, 1, 1}, Names({"Bob", "Cy", "Ann"}), "Bob WIN", "token_yellow_1", true},
    {"LocalFourPlayer, seats 1, 3, 4", false, 4, {}, {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1}, Names({"Player1", "Player3", "Player4", "Player2"}), "Player1 WIN", "token_red_1", true},
};

TEST(OfflineMatch, EachModeFromTheMenuPlaysToItsResultScreen) {
  for (const auto& c : kModes) {
    SCOPED_TRACE(c.title);
    OfflineGame g;
    int interstitialsBefore = AdManager::instance()->interstitialsShown;
    ASSERT_TRUE(g.StartFromMenu(c.computer, c.players, c.typed));
    EXPECT_EQ(AdManager::instance()->interstitialsShown, interstitialsBefore + 1);  // shown before the match
    EXPECT_EQ(g.StackNames(), "Gameplay");
    EXPECT_FALSE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
    g.PlaceAllAt(40);
    ASSERT_TRUE(g.PlayUntilResult(c.dice));
    // The frame the screen is made: the finishing order is complete, the board's tokens hidden.
    EXPECT_EQ(g.score().PlayerNameArray, c.order);
    EXPECT_TRUE(g.game()->IsGameOver);
    for (int k = 0; k < kSeatCount; ++k)
      for (Node* token : g.game()->TokensOf(static_cast<Player>(k))) EXPECT_FALSE(token->ActiveSelf()) << token->Path();
    EXPECT_EQ(g.StackNames(), "Gameplay,WinningScreen");
    g.f.RunFrames(1);  // the screen opens
    Node* screen = g.world().Find("Canvas/WinningScreen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Find("Content/Share") != nullptr, c.winScreen);
    EXPECT_EQ(screen->Find("Content/Result")->text->text, c.text);
    EXPECT_EQ(screen->Find("Content/Kookari1")->image->picture, c.picture);
    EXPECT_EQ(screen->Find("Content/Kookari2")->image->picture, c.picture);
    EXPECT_TRUE(g.score().PlayerNameArray.empty());
    EXPECT_EQ(g.score().KookariName, "");
    EXPECT_EQ(g.score().WinningHands + g.score().LosingHands, 0);  // offline results never count
  }
}

TEST(OfflineMatch, TheBoardShowsTheTypedOrTheFixedNames) {
  struct Case {
    bool computer;
    int players;
    std::vector<std::string> typed;
    std::vector<std::pair<int, std::string>> labels;  // seat, name on the board
  };
  const Case cases[] = {
      {false, 2, Names({"Ann", ""}), {{1, "Ann"}, {3, "Player3"}}},
      {false, 4, Names({"", "Bob", "", "Dee"}), {{1, "Player1"}, {2, "Bob"}, {3, "Player3"}, {4, "Dee"}}},
      {true, 3, {}, {{1, "You"}, {2, "CPU1"}, {3, "CPU2"}}},
  };
  for (const auto& c : cases) {
    OfflineGame g;
    ASSERT_TRUE(g.StartFromMenu(c.computer, c.players, c.typed));
    const std::string* names[] = {&g.menu().Player1Name, &g.menu().Player2Name, &g.menu().Player3Name, &g.menu().Player4Name};
    for (auto& [seat, name] : c.labels) {
      SCOPED_TRACE(name);
      Node* label = g.world().Find("Canvas/Gameplay/Content/PlayerNamePanel/Player" + std::to_string(seat) + "/Text");
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text->text, name);
      EXPECT_EQ(*names[seat - 1], name);
    }
  }
}

TEST(OfflineMatch, TheCounterOfASeatCountsItsFinishedTokens) {
  OfflineGame g;
  ASSERT_TRUE(g.StartFromMenu(false, 2));
  g.PlaceAllAt(40);
  Node* counter = g.world().Find("Canvas/Gameplay/Content/WinCount/Player1/Text");
  ASSERT_NE(counter, nullptr);
  g.world().Random().QueueInt(1);
  ASSERT_TRUE(g.f.Press(g.game()->Dices[0]->Path()));
  ASSERT_TRUE(g.f.RunUntil([&] { return g.game()->MovableKookari.size() == 4; }, 1));
  g.f.TapNode(g.game()->Player1Token[1]->Path());
  ASSERT_TRUE(g.f.RunUntil([&] { return counter->text->text == "1"; }, 2));
  int hidden = 0;
  for (Node* t : g.game()->Player1Token) hidden += t->ActiveSelf() ? 0 : 1;
  EXPECT_EQ(hidden, 1);  // taken off the board at once
}

struct LeaveCase {
  const char* how;
  bool home;  // the Home button, else the back key
};

TEST(OfflineMatch, HomeAndBackOnTheResultReturnToTheMenuWithEverythingReset) {
  for (const LeaveCase c : {LeaveCase{"Home button", true}, LeaveCase{"back key", false}}) {
    SCOPED_TRACE(c.how);
    OfflineGame g;
    ASSERT_TRUE(g.StartFromMenu(true, 4));
    g.PlaceAllAt(40);
    ASSERT_TRUE(g.PlayUntilResult({1, 1, 1, 1}));
    g.f.RunFrames(1);
    Node* board = g.world().Find("Canvas/Gameplay");
    if (c.home)
      ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Home"));
    else
      g.f.Back();
    EXPECT_EQ(g.StackNames(), "");
    EXPECT_TRUE(board->IsDestroyed());
    EXPECT_EQ(g.world().Find("Canvas/WinningScreen"), nullptr);
    EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
    EXPECT_FALSE(g.menu().IsComputer || g.menu().IsOnline);
    EXPECT_EQ(g.menu().Player1Name + g.menu().Player2Name + g.menu().Player3Name + g.menu().Player4Name, "");
    EXPECT_FALSE(g.score().TwoPlayer || g.score().ThreePlayer || g.score().FourPlayer);
    g.CloseInterstitial();
    // And a new match starts cleanly from there.
    ASSERT_TRUE(g.StartFromMenu(false, 2));
    EXPECT_EQ(g.menu().Player1Name, "Player1");
  }
}

TEST(OfflineMatch, QuitConfirmationDuringAMatchNoKeepsPlayingYesReturnsToTheMenu) {
  OfflineGame g;
  ASSERT_TRUE(g.StartFromMenu(true, 2));
  Node* board = g.world().Find("Canvas/Gameplay");
  g.f.Back();
  EXPECT_EQ(g.StackNames(), "Gameplay,Confirmation");
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/NO"));
  EXPECT_EQ(g.StackNames(), "Gameplay,Confirmation");  // the dialog leaves one frame later
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "Gameplay");
  EXPECT_FALSE(board->IsDestroyed());
  EXPECT_FALSE(g.world().Find("Canvas/MainMenu")->ActiveSelf());

  g.f.RunSeconds(1.5);  // the next interstitial has loaded
  int interstitialsBefore = AdManager::instance()->interstitialsShown;
  g.f.Back();
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/YES"));
  EXPECT_TRUE(board->IsDestroyed());  // at the end of the answer's frame
  EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
  EXPECT_EQ(AdManager::instance()->interstitialsShown, interstitialsBefore + 1);
  EXPECT_EQ(g.StackNames(), "<gone>,Confirmation");
  EXPECT_FALSE(g.menu().IsComputer);
  EXPECT_EQ(g.menu().Player1Name, "");
  EXPECT_FALSE(g.score().TwoPlayer);
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "");  // the dialog and the board's entry, one frame later
  EXPECT_FALSE(g.f.backend().quitRequested);
}

TEST(OfflineMatch, AMatchLeftBeforeItsResultLeavesNoNamesForTheNext) {
  OfflineGame g;
  ASSERT_TRUE(g.StartFromMenu(false, 3));
  g.PlaceAllAt(40);
  // Seat 1 completes; three seats on one phone play on, and then the match is left.
  ASSERT_TRUE(g.PlayUntil({1, 1, 1, 1}, [&] { return g.game()->IsPlayer1Win; }));
  EXPECT_EQ(g.score().PlayerNameArray, Names({"Player1"}));
  g.f.Back();
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/YES"));
  g.f.RunFrames(1);
  g.CloseInterstitial();

  // The next match's result reads only its own names.
  ASSERT_TRUE(g.StartFromMenu(false, 2));
  EXPECT_TRUE(g.score().PlayerNameArray.empty());
  g.PlaceAllAt(40);
  ASSERT_TRUE(g.PlayUntilResult({2, 1, 1, 1, 1}));
  EXPECT_EQ(g.score().PlayerNameArray, Names({"Player3", "Player1"}));
  g.f.RunFrames(1);
  EXPECT_EQ(g.world().Find("Canvas/WinningScreen/Content/Result")->text->text, "Player3 WIN");
}

}  // namespace
}  // namespace pondra
