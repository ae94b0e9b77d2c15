/*
 * Runs the advert manager against the house advert client in a headless world, where simulated
 * time decides when a load finishes. Adding the manager sends the first requests, the client
 * answers after its load delay, and a show puts up a card as a child of the manager's node. The
 * tests follow that cycle through request counters, log lines and the presence of cards, for loads
 * that succeed, fail or are switched off.
 */
#include <gtest/gtest.h>

#include "extras_fixture.h"

namespace pondra {
namespace {

using test::AdFixture;

TEST(AdManager, RequestsAllThreeAtOnceAndShowsTheBannerAtTheTopWhenLoaded) {
  AdFixture a;
  EXPECT_EQ(AdManager::instance(), a.ads);
  // No frame has run since the manager was added, so the requests go out while the component is
  // being added. The client must therefore be configured before that, as the fixture does.
  EXPECT_EQ(a.ads->bannerRequests, 1);
  EXPECT_EQ(a.ads->interstitialRequests, 1);
  EXPECT_EQ(a.ads->rewardVideoRequests, 1);
  EXPECT_EQ(a.Card("HouseBanner"), nullptr);
  EXPECT_FALSE(a.ads->IsRewardVideoAdLoaded());

  // Just past the fixture's load delay of 0.5 s.
  a.f.RunSeconds(0.6);
  Node* banner = a.Card("HouseBanner");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->ActiveInHierarchy());
  EXPECT_FLOAT_EQ(banner->anchoredPosition.y + banner->size.y / 2, 640.0f);  // flush with the top edge
  EXPECT_TRUE(a.ads->interstitial->IsLoaded());
  EXPECT_TRUE(a.ads->IsRewardVideoAdLoaded());
  EXPECT_EQ(a.CountLog("OnAdLoaded event received."), 2);  // banner and interstitial

  // Hiding only deactivates the card: the same node is shown again, so the pointer stays good.
  a.ads->HideBanner();
  EXPECT_FALSE(banner->ActiveSelf());
  a.ads->ShowBanner();
  EXPECT_TRUE(banner->ActiveSelf());
}

TEST(AdManager, OnlyTheFirstBannerAndInterstitialAreRetriedAfterAFailedLoad) {
  AdFixture a(/*failLoads=*/true);
  // Ten load delays long, so a retry that kept repeating would push the counters well past 2.
  a.f.RunSeconds(5);
  // One retry each: the retried objects are new and carry no handlers; the video is never retried.
  EXPECT_EQ(a.ads->bannerRequests, 2);
  EXPECT_EQ(a.ads->interstitialRequests, 2);
  EXPECT_EQ(a.ads->rewardVideoRequests, 1);
  EXPECT_EQ(a.CountLog("Interstitial Failed to load: No fill"), 2);
  EXPECT_EQ(a.Card("HouseBanner"), nullptr);
}

TEST(AdManager, WithNoFillEveryShowAttemptRequestsANewInterstitialAndShowsNone) {
  AdFixture a(/*failLoads=*/true);
  a.f.RunSeconds(2);
  // By 2 s the first load and its single retry have both failed (0.5 s each), so the count has
  // settled and each later increase comes from a show attempt.
  int before = a.ads->interstitialRequests;
  for (int match = 0; match < 3; ++match) {
    a.ads->ShowInterstitial();
    a.f.RunSeconds(1);
  }
  EXPECT_EQ(a.ads->interstitialRequests, before + 3);
  EXPECT_EQ(a.ads->interstitialsShown, 0);
  EXPECT_EQ(a.Card("HouseInterstitial"), nullptr);
}

TEST(AdManager, ALoadedInterstitialShowsAsACardThatClosesAndIsReplacedByANewRequest) {
  AdFixture a;
  a.f.RunSeconds(0.6);
  a.ads->ShowInterstitial();
  // The replacement is requested within the show call itself, before another frame runs.
  EXPECT_EQ(a.ads->interstitialRequests, 2);
  ASSERT_NE(a.Card("HouseInterstitial"), nullptr);
  a.f.RunFrames(1);
  EXPECT_TRUE(a.world().HasLogLine("AdOpening"));

  ASSERT_TRUE(a.f.Press("AdManager/HouseInterstitial/Content/Close")) << a.f.LastError();
  a.f.RunFrames(1);
  EXPECT_EQ(a.Card("HouseInterstitial"), nullptr);
  EXPECT_TRUE(a.world().HasLogLine("AdClosed"));

  // The replacement loads, and a second show uses it.
  a.f.RunSeconds(0.6);
  a.ads->ShowInterstitial();
  EXPECT_NE(a.Card("HouseInterstitial"), nullptr);
  EXPECT_EQ(a.ads->interstitialsShown, 2);
}

TEST(AdManager, ARewardedVideoReportsSkippedOrWatchedForOneFrameAndIsRequestedAgain) {
  struct Case {
    const char* name;
    double closeAfter;  // seconds the card stays open (the countdown is 3 s)
    bool skipped;
  };
  // The countdown is 3 s, so closing after 1.0 s counts as skipped and staying for up to 3.5 s as
  // watched. Each case gets a new world, which keeps the request counts independent.
  for (const Case& c : {Case{"closed early", 1.0, true}, Case{"watched to the end", 3.5, false}}) {
    SCOPED_TRACE(c.name);
    AdFixture a;
    a.f.RunSeconds(0.6);
    ASSERT_TRUE(a.ads->IsRewardVideoAdLoaded());
    a.ads->ShowRewardVideo();
    ASSERT_NE(a.Card("HouseRewardedVideo"), nullptr);
    EXPECT_FALSE(a.ads->IsRewardVideoAdLoaded());  // one show per load

    bool watchedSeen = false;
    double start = a.world().Time();
    // Steps one frame at a time because isAdWatched lasts a single frame and a longer run could
    // jump over it. Once the flag has been seen and has dropped again the loop ends early, so the
    // watched card is closed soon after the countdown, not at 3.5 s.
    while (a.world().Time() < start + c.closeAfter) {
      a.f.RunFrames(1);
      if (a.ads->isAdWatched) {
        EXPECT_FALSE(watchedSeen) << "isAdWatched stayed set for more than one frame";
        watchedSeen = true;
      } else if (watchedSeen) {
        break;
      }
    }
    EXPECT_EQ(watchedSeen, !c.skipped);
    a.f.RunSeconds(0.2);
    EXPECT_FALSE(a.ads->isAdWatched);

    ASSERT_TRUE(a.f.Press("AdManager/HouseRewardedVideo/Content/Close")) << a.f.LastError();
    a.f.RunFrames(1);
    // The skip is reported on closing, again for one frame: set after the first frame, cleared
    // after the second. A video watched to the end must not report it.
    EXPECT_EQ(a.ads->isAdSkipped, c.skipped);
    EXPECT_FALSE(a.ads->isVideoFinished);
    a.f.RunFrames(1);
    EXPECT_FALSE(a.ads->isAdSkipped);
    EXPECT_FALSE(a.ads->isAdWatched);
    EXPECT_EQ(a.Card("HouseRewardedVideo"), nullptr);
    EXPECT_EQ(a.ads->rewardVideoRequests, 2);
    a.f.RunSeconds(0.6);
    EXPECT_TRUE(a.ads->IsRewardVideoAdLoaded());
  }
}

TEST(AdManager, SwitchedOffHouseAdvertsShowNothing) {
  AdFixture a(/*failLoads=*/false, /*enabled=*/false);
  a.f.RunSeconds(3);
  a.ads->ShowInterstitial();
  a.ads->ShowRewardVideo();
  a.f.RunFrames(1);
  EXPECT_EQ(a.Card("HouseBanner"), nullptr);
  EXPECT_EQ(a.Card("HouseInterstitial"), nullptr);
  EXPECT_EQ(a.Card("HouseRewardedVideo"), nullptr);
  // Switched-off adverts take the ordinary failed-load path, with their own reason where a failed
  // load otherwise says "No fill".
  EXPECT_TRUE(a.world().HasLogLine("Interstitial Failed to load: house adverts are switched off"));
}

TEST(AdManager, TheShippedManagerTemplateServesHouseAdverts) {
  test::ExtrasFixture e;
  Node* node = e.world().Instantiate("Managers/AdManager");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(e.world().FindWithTag("admob"), node);
  ASSERT_NE(node->GetComponent<AdManager>(), nullptr);
  EXPECT_EQ(node->GetComponent<AdManager>()->Client(), node->GetComponent<HouseAdClient>());
  // The template brings its own client settings in place of the fixture's 0.5 s delay, hence the
  // longer wait.
  e.f.RunSeconds(1.1);
  EXPECT_NE(e.world().Find("AdManager/HouseBanner"), nullptr);
  EXPECT_TRUE(node->GetComponent<AdManager>()->IsRewardVideoAdLoaded());
}

TEST(AdManager, TheLatestCreatedManagerIsTheInstance) {
  AdFixture a;
  Node* second = a.world().CreateNode("SecondAdManager");
  auto* later = second->AddComponent<AdManager>();
  EXPECT_EQ(AdManager::instance(), later);
  // The first manager is still alive here, yet the instance becomes null: destroying the current
  // one clears the pointer and does not look for another.
  a.world().Destroy(second);
  a.f.RunFrames(1);
  EXPECT_EQ(AdManager::instance(), nullptr);  // the earlier one does not come back by itself
}

}  // namespace
}  // namespace pondra
