/*
 * Boots the game and presses its buttons by node path to check the adverts and the extra main-menu
 * windows. The advert tests start an offline match, the moment at which an interstitial is
 * requested or shown, then read the counters on the shared advert manager and look for the
 * advert's node in the world. Adverts are nodes under AdManager and do not appear in the window
 * stack, so the tests check both the node and the stack names. Simulated time advances only
 * through the fixture's run calls, and much of the outcome depends on how many frames pass between
 * a press and a check.
 */
#include <gtest/gtest.h>

#include "booted_game.h"
#include "extras/ad_manager.h"
#include "extras/app_manager.h"
#include "extras/house_ad_client.h"

namespace pondra {
namespace {

using test::BootedGame;

// Dereferences without a null check, so call it only once a booted game has created the manager.
AdManager& Ads() { return *AdManager::instance(); }

// From the main menu, against the computer with two seats, to the board.
void StartComputerMatch(BootedGame& g) {
  // A failed ASSERT here returns from this helper only; the calling test carries on with its next
  // statement.
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/PlayVsComputer")) << g.f.LastError();
  // The selection panel appears one frame after the press, so GameStart cannot be found before
  // this.
  g.f.RunFrames(1);
  ASSERT_TRUE(g.f.Press("Canvas/PlayerSelectionPanel/Content/GameStart")) << g.f.LastError();
  ASSERT_EQ(g.StackNames(), "Gameplay");
}

TEST(AdvertSeams, WithNoFillThreeOfflineMatchesInARowRequestThreeInterstitialsAndShowNone) {
  BootedGame g;
  ASSERT_TRUE(g.ok);
  ASSERT_NE(AdManager::instance(), nullptr);
  // From now on the advert service has no fill; the interstitial in hand is replaced by one that fails.
  static_cast<HouseAdClient*>(Ads().Client())->failLoads = true;
  Ads().RequestInterstitial();
  // Gives the failing load time to finish, so the first match starts with no interstitial in hand.
  g.f.RunSeconds(3);

  for (int match = 0; match < 3; ++match) {
    SCOPED_TRACE(match);
    // Read afresh in each round, because GameOver below also requests one. A total counted from
    // the first match would therefore exceed one per match.
    int before = Ads().interstitialRequests;
    StartComputerMatch(g);
    EXPECT_EQ(Ads().interstitialRequests, before + 1);
    g.f.RunSeconds(1);
    g.stack().GameOver();  // back to the menu (itself a seam that requests one more)
    g.f.RunFrames(1);
  }
  EXPECT_EQ(Ads().interstitialsShown, 0);
  EXPECT_EQ(g.world().Find("AdManager/HouseInterstitial"), nullptr);
}

TEST(AdvertSeams, ALoadedInterstitialCoversTheStartOfAnOfflineMatchUntilClosed) {
  BootedGame g;
  // The manager may not exist yet while the game boots, so the lambda tests the pointer before it
  // asks about the interstitial.
  ASSERT_TRUE(g.f.RunUntil([] { return AdManager::instance() && AdManager::instance()->interstitial->IsLoaded(); }, 3));
  StartComputerMatch(g);
  EXPECT_EQ(Ads().interstitialsShown, 1);
  ASSERT_NE(g.world().Find("AdManager/HouseInterstitial"), nullptr);
  ASSERT_TRUE(g.f.Press("AdManager/HouseInterstitial/Content/Close")) << g.f.LastError();
  g.f.RunFrames(1);
  EXPECT_EQ(g.world().Find("AdManager/HouseInterstitial"), nullptr);
  EXPECT_EQ(g.StackNames(), "Gameplay");  // the match goes on underneath
}

TEST(AdvertSeams, TheBackKeyClosesTheAdvertOnTopAndNothingUnderIt) {
  BootedGame g;
  ASSERT_TRUE(g.f.RunUntil([] { return AdManager::instance() && AdManager::instance()->interstitial->IsLoaded(); }, 3));
  StartComputerMatch(g);
  ASSERT_NE(g.world().Find("AdManager/HouseInterstitial"), nullptr);
  g.f.Back();
  EXPECT_EQ(g.world().Find("AdManager/HouseInterstitial"), nullptr);
  EXPECT_EQ(g.StackNames(), "Gameplay");  // no quit confirmation behind the advert
  // With the advert gone, the same key reaches the match and stacks the quit confirmation above
  // Gameplay.
  g.f.Back();
  EXPECT_EQ(g.StackNames(), "Gameplay,Confirmation");

  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/NO"));
  // The answer NO takes effect a frame later; the confirmation has to be gone before the video is
  // shown.
  g.f.RunFrames(1);
  Ads().ShowRewardVideo();
  ASSERT_NE(g.world().Find("AdManager/HouseRewardedVideo"), nullptr);
  g.f.Back();
  g.f.RunFrames(1);
  // Leaving the video with the back key counts as skipping it.
  EXPECT_TRUE(Ads().isAdSkipped);
  EXPECT_EQ(g.world().Find("AdManager/HouseRewardedVideo"), nullptr);
  EXPECT_EQ(g.StackNames(), "Gameplay");
}

TEST(MenuExtras, TheVideoButtonPlaysARewardedVideoOnlyWhenOneHasLoaded) {
  BootedGame g;
  ASSERT_TRUE(g.ok);
  ASSERT_TRUE(g.f.RunUntil([] { return AdManager::instance()->IsRewardVideoAdLoaded(); }, 3));
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/WatchVideoAd"));
  ASSERT_NE(g.world().Find("AdManager/HouseRewardedVideo"), nullptr);
  ASSERT_TRUE(g.f.Press("AdManager/HouseRewardedVideo/Content/Close"));
  g.f.RunFrames(1);  // closed: the next one is requested and takes a while to load
  EXPECT_FALSE(Ads().IsRewardVideoAdLoaded());
  // Pressed while the next video is still loading: the button itself works, but no video node may
  // appear.
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/WatchVideoAd"));
  EXPECT_EQ(g.world().Find("AdManager/HouseRewardedVideo"), nullptr);
}

TEST(MenuExtras, TheWheelButtonShowsTheLuckySlotsAndCloseOrBackHidesIt) {
  BootedGame g;
  ASSERT_TRUE(g.ok);
  // Both rounds use one game, so the second also proves that the window can be shown again after
  // being hidden.
  for (bool useBackKey : {false, true}) {
    SCOPED_TRACE(useBackKey ? "back key" : "close button");
    ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/FortuneWheel")) << g.f.LastError();
    EXPECT_EQ(g.StackNames(), "Lucky Slots");
    Node* wheel = g.world().Find("Canvas/Lucky Slots");
    ASSERT_NE(wheel, nullptr);
    EXPECT_TRUE(wheel->ActiveInHierarchy());
    EXPECT_TRUE(g.world().Find("Canvas/Lucky Slots/Content/TurnWheelButton")->ActiveSelf());
    if (useBackKey)
      g.f.Back();
    else
      ASSERT_TRUE(g.f.Press("Canvas/Lucky Slots/Content/CloseBtn"));
    EXPECT_EQ(g.StackNames(), "");
    EXPECT_FALSE(wheel->ActiveSelf());
    // The window is permanent: closing deactivates the node and keeps it, which is why the pointer
    // may still be read here.
    EXPECT_FALSE(wheel->IsDestroyed());
  }
}

TEST(MenuExtras, TheMoreAppsButtonListsOurGamesAndItsCloseButtonRemovesTheWindow) {
  BootedGame g;
  ASSERT_TRUE(g.ok);
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/MoreApp")) << g.f.LastError();
  EXPECT_EQ(g.StackNames(), "More Apps");
  g.f.RunFrames(1);
  Node* list = g.world().Find("Canvas/More Apps/Content/List");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->ChildCount(), 3u);
  ASSERT_TRUE(g.f.Press("Canvas/More Apps/CloseBtn"));
  EXPECT_EQ(g.StackNames(), "");
  // The stack is empty right after the press, but the node itself is looked up only after another
  // frame.
  g.f.RunFrames(1);
  EXPECT_EQ(g.world().Find("Canvas/More Apps"), nullptr);
}

}  // namespace
}  // namespace pondra
