/*
 * Keeps a banner, an interstitial and a rewarded video requested from an advert client and reacts
 * to their events. Awake finds the client and makes the first requests; OnEnable then attaches
 * handlers to the objects those requests left in the members, so the requests have to come first.
 * The handlers show a loaded banner, request again after a failure or a closed video, and record
 * the video's outcome in flags. Without a client the requests are only counted and the show calls
 * find nothing to show.
 */
#include "extras/ad_manager.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

// The ids must be set before Awake, which already sends requests with them.
void AdManager::Configure(const nlohmann::json& params) {
  ReadSetting(params, "adUnitIdBanner", adUnitIdBanner);
  ReadSetting(params, "adUnitIdInterstitial", adUnitIdInterstitial);
  ReadSetting(params, "adUnitIdRewardVideo", adUnitIdRewardVideo);
}

void AdManager::Awake() {
  ReplaceAsInstance();
  GetWorld().DontDestroyOnLoad(&GetNode());
  if (!client_) client_ = GetNode().GetComponent<AdClient>();
  if (!client_) LogWarning("AdManager: no advert client on '" + GetNode().Name() + "'; no adverts will show");
  RequestBanner();
  RequestInterstitial();
  RequestRewardBasedVideo();
}

// Adds `handler` to one event of `object` and records how to remove it again. `event` must be a
// member of `object`, because the record keeps a plain reference to it.
template <class Event, class Handler>
void AdManager::Subscribe(const std::shared_ptr<AdObject>& object, Event& event, Handler handler) {
  if (!object) return;
  // The handler holds the manager weakly: an advert object may outlive it.
  std::weak_ptr<Component> self = weak_from_this();
  int token = event.Subscribe([self, handler](const auto&... args) {
    auto live = self.lock();
    if (live && !live->IsDestroyed()) (static_cast<AdManager*>(live.get())->*handler)(args...);
  });
  // Locking the object first proves that `event` still exists. The weak hold also lets a replaced
  // advert object be freed while its record remains.
  std::weak_ptr<AdObject> weak = object;
  subscriptions_.push_back({weak, [weak, &event, token] {
                              if (auto alive = weak.lock()) event.Unsubscribe(token);
                            }});
}

void AdManager::OnEnable() {
  // Only the objects current now get handlers; later banners and interstitials are new objects.
  if (bannerView) {
    Subscribe(bannerView, bannerView->OnAdLoaded, &AdManager::HandleBannerAdLoaded);
    Subscribe(bannerView, bannerView->OnAdFailedToLoad, &AdManager::HandleBannerAdFailedToLoad);
    Subscribe(bannerView, bannerView->OnAdOpening, &AdManager::HandleOnAdOpened);
    Subscribe(bannerView, bannerView->OnAdClosed, &AdManager::HandleOnAdClosed);
    Subscribe(bannerView, bannerView->OnAdLeavingApplication, &AdManager::HandleOnAdLeavingApplication);
  }
  if (interstitial) {
    Subscribe(interstitial, interstitial->OnAdLoaded, &AdManager::HandleInterstitialAdLoaded);
    Subscribe(interstitial, interstitial->OnAdFailedToLoad, &AdManager::HandleInterstitialAdFailedToLoad);
    Subscribe(interstitial, interstitial->OnAdOpening, &AdManager::HandleOnAdOpened);
    Subscribe(interstitial, interstitial->OnAdClosed, &AdManager::HandleOnAdClosed);
    Subscribe(interstitial, interstitial->OnAdLeavingApplication, &AdManager::HandleOnAdLeavingApplication);
  }
  if (rewardBasedVideo) {
    Subscribe(rewardBasedVideo, rewardBasedVideo->OnAdRewarded, &AdManager::HandleRewardBasedVideoRewarded);
    Subscribe(rewardBasedVideo, rewardBasedVideo->OnAdClosed, &AdManager::HandleRewardBasedVideoClosed);
  }
}

void AdManager::OnDisable() {
  auto isCurrent = [this](const std::shared_ptr<AdObject>& o) {
    return o && (o == bannerView || o == interstitial || o == rewardBasedVideo);
  };
  // Records of vanished objects are just dropped, as their events went with them. Current objects
  // are unsubscribed, so the next OnEnable does not attach a second set of handlers. Records of
  // replaced objects that are still alive stay.
  std::erase_if(subscriptions_, [&](Subscription& s) {
    auto object = s.object.lock();
    if (!object) return true;
    if (!isCurrent(object)) return false;
    s.unsubscribe();
    return true;
  });
}

// isVideoFinished is left alone here, because the close handler needs it, perhaps many frames
// after the reward.
void AdManager::Update() {
  if (isAdWatched) isAdWatched = false;
  if (isAdSkipped) isAdSkipped = false;
}

void AdManager::RequestBanner() {
  ++bannerRequests;
  if (!client_) return;
  if (bannerView) bannerView->Hide();  // the replaced banner leaves the screen with its object
  bannerView = client_->CreateBanner(adUnitIdBanner, AdSize::SmartBanner(), AdPosition::Top);
  if (bannerView) bannerView->LoadAd(AdRequest{});
}

void AdManager::RequestInterstitial() {
  ++interstitialRequests;
  if (!client_) return;
  interstitial = client_->CreateInterstitial(adUnitIdInterstitial);
  if (interstitial) interstitial->LoadAd(AdRequest{});
}

void AdManager::RequestRewardBasedVideo() {
  ++rewardVideoRequests;
  if (!client_) return;
  rewardBasedVideo = client_->RewardBasedVideo();
  if (rewardBasedVideo) rewardBasedVideo->LoadAd(AdRequest{}, adUnitIdRewardVideo);
}

void AdManager::ShowInterstitial() {
  if (interstitial && interstitial->IsLoaded()) {
    ++interstitialsShown;
    interstitial->Show();
  }
  // Must follow Show, because the request replaces `interstitial`. An advert that has not loaded
  // yet is replaced too.
  RequestInterstitial();
}

void AdManager::ShowRewardVideo() {
  if (rewardBasedVideo && rewardBasedVideo->IsLoaded()) rewardBasedVideo->Show();
}

bool AdManager::IsRewardVideoAdLoaded() { return rewardBasedVideo && rewardBasedVideo->IsLoaded(); }

void AdManager::ShowBanner() {
  if (bannerView) bannerView->Show();
}

void AdManager::HideBanner() {
  if (bannerView) bannerView->Hide();
}

void AdManager::HandleBannerAdLoaded() {
  LogInfo("OnAdLoaded event received.");
  ShowBanner();
}

void AdManager::HandleBannerAdFailedToLoad(const std::string& message) {
  LogInfo("Interstitial Failed to load: " + message);
  // The replacement has no handlers until the next OnEnable, so its own failure does not lead back
  // here.
  RequestBanner();
}

void AdManager::HandleInterstitialAdLoaded() { LogInfo("OnAdLoaded event received."); }

void AdManager::HandleInterstitialAdFailedToLoad(const std::string& message) {
  LogInfo("Interstitial Failed to load: " + message);
  RequestInterstitial();
}

void AdManager::HandleOnAdOpened() { LogInfo("AdOpening"); }
void AdManager::HandleOnAdClosed() { LogInfo("AdClosed"); }
void AdManager::HandleOnAdLeavingApplication() { LogInfo("LeavingApplication"); }

void AdManager::HandleRewardBasedVideoRewarded() {
  isAdWatched = true;
  isVideoFinished = true;
}

void AdManager::HandleRewardBasedVideoClosed() {
  // A reward before the close marks the video as watched, so only the marker is reset for the next
  // one. A close without a reward counts as skipped.
  if (isVideoFinished)
    isVideoFinished = false;
  else
    isAdSkipped = true;
  RequestRewardBasedVideo();
}

}  // namespace pondra
