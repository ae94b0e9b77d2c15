#pragma once

#include <memory>
#include <string>
#include <vector>

#include "extras/ad_client.h"
#include "platform/core/component.h"
#include "platform/core/world.h"

namespace pondra {

// The persistent advert manager (tag "admob"): requests a banner, an interstitial and a rewarded
// video when it is created, shows them at the game's seams and requests them again. It talks to
// the advert client found on its own node (the house-advert client in the shipped game).
class AdManager : public Component, public ClassInstance<AdManager> {
 public:
  // The latest created manager of the world being ticked.
  static AdManager* instance() { return Instance(); }

  void Configure(const nlohmann::json& params) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // Shows the current interstitial if it has loaded; in every case requests a new one.
  void ShowInterstitial();
  void ShowRewardVideo();
  bool IsRewardVideoAdLoaded();
  void ShowBanner();
  void HideBanner();

  void RequestBanner();
  void RequestInterstitial();
  void RequestRewardBasedVideo();

  // Handlers, subscribed to the objects current when the manager is enabled.
  void HandleBannerAdLoaded();
  void HandleBannerAdFailedToLoad(const std::string& message);
  void HandleInterstitialAdLoaded();
  void HandleInterstitialAdFailedToLoad(const std::string& message);
  void HandleOnAdOpened();
  void HandleOnAdClosed();
  void HandleOnAdLeavingApplication();
  void HandleRewardBasedVideoRewarded();
  void HandleRewardBasedVideoClosed();

  // Uses `client` instead of the one on the manager's node (tests); call before the node wakes.
  void UseClient(AdClient* client) { client_ = client; }
  AdClient* Client() const { return client_; }

  std::shared_ptr<BannerView> bannerView;
  std::shared_ptr<InterstitialAd> interstitial;
  std::shared_ptr<RewardBasedVideoAd> rewardBasedVideo;
  std::string adUnitIdBanner = "house-banner";
  std::string adUnitIdInterstitial = "house-interstitial";
  std::string adUnitIdRewardVideo = "house-reward-video";

  // The rewarded video's outcome; each of isAdWatched and isAdSkipped stays set until the next
  // frame's update. No part of the game reads them.
  bool isAdWatched = false;
  bool isAdSkipped = false;
  bool isVideoFinished = false;
  bool isRewardLoaded = false;

  // How many of each request were made (script console state and tests).
  int bannerRequests = 0;
  int interstitialRequests = 0;
  int rewardVideoRequests = 0;
  int interstitialsShown = 0;

 private:
  struct Subscription {
    std::weak_ptr<AdObject> object;
    std::function<void()> unsubscribe;
  };
  template <class Event, class Handler>
  void Subscribe(const std::shared_ptr<AdObject>& object, Event& event, Handler handler);

  AdClient* client_ = nullptr;
  std::vector<Subscription> subscriptions_;
};

}  // namespace pondra
