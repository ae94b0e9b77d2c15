#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extras/ad_client.h"
#include "platform/core/component.h"

namespace pondra {

class HouseRewardedVideo;

// The shipped advert client: serves the game's own house adverts with no network. A banner strip,
// an interstitial card with a close button, and a rewarded "video" card with a short countdown.
// Loads complete after `loadDelay` game seconds, or fail when `failLoads` is set or the house
// adverts are switched off (`enabled` false). Its cards live under its own (persistent) node.
class HouseAdClient : public Component, public AdClient {
 public:
  void Configure(const nlohmann::json& params) override;
  // The back key closes the newest card on the screen, and does nothing else in that frame.
  void Update() override;

  std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
  std::shared_ptr<RewardBasedVideoAd> RewardBasedVideo() override;

  // A load of `ad`: after `loadDelay`, `onLoaded` then the loaded event, or the failed event.
  void Load(const std::shared_ptr<AdObject>& ad, std::function<void()> onLoaded);
  // Raises an event of `ad` in the routine pass of the next frame (keeping `ad` alive till then).
  void Deliver(const std::shared_ptr<AdObject>& ad, std::function<void(AdObject&)> raise);
  // A shown advert stays on the screen until closed, even once the game has dropped its object.
  void KeepWhileShowing(std::shared_ptr<AdObject> ad) { showing_.push_back(std::move(ad)); }
  void ReleaseShown(const AdObject* ad) {
    std::erase_if(showing_, [ad](const std::shared_ptr<AdObject>& s) { return s.get() == ad; });
  }
  // A card or strip from an advert template under this client's node (drawn over the game).
  Node* CreateView(const std::string& templatePath, const std::string& name);

  bool enabled = true;
  double loadDelay = 1.0;
  bool failLoads = false;
  std::string failMessage = "No fill";
  int rewardSeconds = 5;
  std::string clickUrl = "https://pondra.example/games";

 private:
  Routine LoadLater(std::weak_ptr<AdObject> ad, std::function<void()> onLoaded, bool fail, std::string message);
  Routine DeliverNextFrame(std::shared_ptr<AdObject> ad, std::function<void(AdObject&)> raise);

  std::shared_ptr<HouseRewardedVideo> rewardedVideo_;
  std::vector<std::shared_ptr<AdObject>> showing_;
};

}  // namespace pondra
