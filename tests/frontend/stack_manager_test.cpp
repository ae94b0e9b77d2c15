#include <gtest/gtest.h>

#include "stack_fixture.h"

namespace pondra {
namespace {

using test::StackFixture;

TEST(StackManager, PopAndPeekOnAnEmptyStackReturnNothingAndSaySo) {
  StackFixture s;
  EXPECT_EQ(s.stack->Peek(), nullptr);
  EXPECT_EQ(s.stack->Pop(), nullptr);
  EXPECT_TRUE(s.f.world().HasLogLine("Pool is empty!"));
  Ref<Node> a = s.Window("A");
  Ref<Node> b = s.Window("B");
  EXPECT_EQ(s.stack->Peek(), b);
  EXPECT_EQ(s.stack->Pop(), b);
  EXPECT_EQ(s.stack->Pop(), a);
  EXPECT_TRUE(s.stack->IsEmpty());
}

// popped and destroyed are separate because a window may leave the stack and live on hidden;
// hidden is compared only for a window that still exists.
struct BackCase {
  const char* name;
  bool popped;
  bool destroyed;
  bool hidden;
  bool asksToQuit;
};

TEST(StackManager, BackActsOnTheTopWindowByItsName) {
  const BackCase cases[] = {
      {"Gameplay", false, false, false, true},   {"Waiting", false, false, false, true},
      {"RoomCode", false, false, false, true},   {"LeaderBoard", true, false, true, false},
      {"Lucky Slots", true, false, true, false}, {"ApplyBoost", false, false, false, false},
      {"DiceInfo", true, true, false, false},    {"SettingPanel", true, true, false, false},
      {"gameplay", true, true, false, false},  // names are compared exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StackFixture s;
    Ref<Node> window = s.Window(c.name);
    s.f.Back();
    bool confirmation = s.stack->Peek() && s.stack->Peek()->Name() == "Confirmation";
    EXPECT_EQ(confirmation, c.asksToQuit);
    bool stillStacked = false;
    // A destroyed window left on the stack reads as null there too, and counts as stacked.
    for (auto& w : s.stack->stack) stillStacked |= w.Get() == window.Get();
    EXPECT_EQ(!stillStacked, c.popped);
    EXPECT_EQ(!window, c.destroyed);
    if (!c.destroyed) {
      EXPECT_EQ(!window->ActiveSelf(), c.hidden);
    }
  }
}

TEST(StackManager, BackWithAnEmptyStackAsksToQuitAndYesQuitsAtTheMainMenu) {
  StackFixture s;
  s.f.Back();
  ASSERT_NE(s.stack->Peek(), nullptr);
  EXPECT_EQ(s.stack->Peek()->Name(), "Confirmation");
  ASSERT_TRUE(s.f.Press("Canvas/Confirmation/Content/YES"));
  EXPECT_TRUE(s.f.world().QuitRequested());
  EXPECT_TRUE(s.f.backend().quitRequested);
}

TEST(StackManager, BackOnTheDialogClosesItLikeNo) {
  StackFixture s;
  s.f.Back();
  s.f.Back();
  EXPECT_TRUE(s.stack->IsEmpty());
  EXPECT_EQ(s.f.world().Find("Canvas/Confirmation"), nullptr);
  EXPECT_FALSE(s.f.world().QuitRequested());
}

TEST(StackManager, BackOutsideTheMainSceneIsNotHandled) {
  StackFixture s;
  s.f.world().Scenes().LoadSceneAsync(0);
  s.f.RunFrames(1);
  // In the main scene back would pop and destroy this window, so a count of 1 shows the key was
  // ignored.
  s.Window("DiceInfo");
  s.f.Back();
  EXPECT_EQ(s.stack->Count(), 1u);
}

TEST(StackManager, ABackOnAWindowDestroyedElsewhereDoesNothing) {
  StackFixture s;
  Ref<Node> window = s.Window("DiceInfo");
  s.f.world().Destroy(window.Get());
  s.f.RunFrames(1);
  s.f.Back();
  // The dead entry still counts, so the stack is not empty and back does not ask to quit.
  EXPECT_EQ(s.stack->Count(), 1u);
  EXPECT_EQ(s.f.world().Find("Canvas/Confirmation"), nullptr);
}

TEST(StackManager, GameOverEmptiesTheStackAndResetsTheMatchState) {
  StackFixture s;
  s.screen->IsComputer = s.screen->IsOnline = true;
  s.screen->Player1Name = "You";
  s.screen->Player4Name = "CPU3";
  s.score->FourPlayer = s.score->TwoPlayer = true;
  s.menu->SetActive(false);
  Ref<Node> board = s.Window("Gameplay");
  Ref<Node> result = s.Window("WinningScreen");
  // Back on "WinningScreen" clears the whole stack, the board under it included, not just the top
  // entry.
  s.f.Back();
  EXPECT_TRUE(s.stack->IsEmpty());
  EXPECT_FALSE(board);
  EXPECT_FALSE(result);
  EXPECT_TRUE(s.menu->ActiveSelf());
  EXPECT_FALSE(s.screen->IsComputer || s.screen->IsOnline);
  EXPECT_EQ(s.screen->Player1Name + s.screen->Player2Name + s.screen->Player3Name + s.screen->Player4Name, "");
  EXPECT_FALSE(s.score->TwoPlayer || s.score->ThreePlayer || s.score->FourPlayer);
}

// Every window under the top one is covered; one that asked to stand still while covered is
// paused until it is on top again or leaves the stack.
TEST(StackManager, WindowsUnderTheTopOneAreCoveredAndStandStillIfTheyAsked) {
  StackFixture s;
  World& w = s.f.world();
  Ref<Node> board = s.Window("Gameplay");
  w.SetPausedWhileCovered(*board, true);
  EXPECT_FALSE(w.IsPaused(*board));
  Ref<Node> info = s.Window("PlayerInfo");
  EXPECT_TRUE(w.IsPaused(*board));
  Ref<Node> settings = s.Window("SettingPanel");
  w.SetPausedWhileCovered(*settings, true);
  EXPECT_FALSE(w.IsPaused(*settings));  // on top
  EXPECT_FALSE(w.IsPaused(*info));      // covered, but it did not ask
  // Back removes only "SettingPanel"; "PlayerInfo" still covers the board, so it stays paused.
  s.f.Back();
  EXPECT_TRUE(w.IsPaused(*board));
  s.f.Back();
  EXPECT_FALSE(w.IsPaused(*board));
  s.Window("Confirmation");
  EXPECT_TRUE(w.IsPaused(*board));
  s.stack->GameOver();
  // Asked before another frame runs, while the board can still be dereferenced; leaving the stack
  // is enough to lift the pause.
  EXPECT_FALSE(w.IsPaused(*board));
}

TEST(StackManager, LoadingOverlayIsMadeOnceAndNotStacked) {
  StackFixture s;
  s.stack->CreateLoading(s.canvas.Get(), "Connecting...");
  Node* first = s.stack->Loading.Get();
  ASSERT_NE(first, nullptr);
  s.stack->CreateLoading(s.canvas.Get(), "Joining room");
  EXPECT_EQ(s.stack->Loading.Get(), first);
  EXPECT_EQ(first->Parent(), s.canvas.Get());
  EXPECT_EQ(first->Name(), "Loading");
  EXPECT_EQ(first->Find("Content/Text")->text->text, "Joining room");
  EXPECT_TRUE(s.stack->IsEmpty());
}

TEST(StackManager, ToastsGoToThePlatformEachWithItsOwnText) {
  StackFixture s;
  // Two texts in a row, because a single shared text could show the second one twice.
  s.stack->showToastOnUiThread("No Internet Connection");
  s.stack->showToastOnUiThread("No Such a Room Found");
  EXPECT_EQ(s.f.backend().toasts, (std::vector<std::string>{"No Internet Connection", "No Such a Room Found"}));
}

}  // namespace
}  // namespace pondra
