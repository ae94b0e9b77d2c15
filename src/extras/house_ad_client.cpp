#include "extras/house_ad_client.h"

#include <nlohmann/json.hpp>

#include "extras/house_adverts.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

namespace pondra {

void HouseAdClient::Configure(const nlohmann::json& params) {
  ReadSetting(params, "enabled", enabled);
  ReadSetting(params, "loadDelay", loadDelay);
  ReadSetting(params, "failLoads", failLoads);
  ReadSetting(params, "failMessage", failMessage);
  ReadSetting(params, "rewardSeconds", rewardSeconds);
  ReadSetting(params, "clickUrl", clickUrl);
}

void HouseAdClient::Update() {
  auto& input = GetWorld().Input();
  if (!input.BackKeyDown() || showing_.empty()) return;
  auto* card = dynamic_cast<HouseCard*>(showing_.back().get());
  if (!card) return;
  // A phone's back key closes a full-screen advert first. The managers' updates run in the order
  // they were made, and the advert manager is made before the window stack, which reads the key.
  input.SetBackThisFrame(false);
  card->Close();
}

namespace {
Ref<HouseAdClient> SelfRef(HouseAdClient& client) {
  return Ref<HouseAdClient>(std::static_pointer_cast<HouseAdClient>(client.shared_from_this()));
}
}  // namespace

std::shared_ptr<BannerView> HouseAdClient::CreateBanner(const std::string& /*adUnitId*/, AdSize /*size*/, AdPosition position) {
  return std::make_shared<HouseBanner>(SelfRef(*this), position);
}

std::shared_ptr<InterstitialAd> HouseAdClient::CreateInterstitial(const std::string& /*adUnitId*/) {
  return std::make_shared<HouseInterstitial>(SelfRef(*this));
}

std::shared_ptr<RewardBasedVideoAd> HouseAdClient::RewardBasedVideo() {
  if (!rewardedVideo_) rewardedVideo_ = std::make_shared<HouseRewardedVideo>(SelfRef(*this));
  return rewardedVideo_;
}

void HouseAdClient::Load(const std::shared_ptr<AdObject>& ad, std::function<void()> onLoaded) {
  if (!enabled)
    StartRoutine(LoadLater(ad, std::move(onLoaded), true, "house adverts are switched off"));
  else
    StartRoutine(LoadLater(ad, std::move(onLoaded), failLoads, failMessage));
}

Routine HouseAdClient::LoadLater(std::weak_ptr<AdObject> ad, std::function<void()> onLoaded, bool fail, std::string message) {
  co_await WaitForSeconds(loadDelay);
  auto object = ad.lock();  // held while its handlers run: they may replace it
  if (!object) co_return;   // the object was dropped before its load finished
  if (fail) {
    object->OnAdFailedToLoad.Raise(message);
    co_return;
  }
  onLoaded();
  object->OnAdLoaded.Raise();
}

void HouseAdClient::Deliver(const std::shared_ptr<AdObject>& ad, std::function<void(AdObject&)> raise) {
  StartRoutine(DeliverNextFrame(ad, std::move(raise)));
}

Routine HouseAdClient::DeliverNextFrame(std::shared_ptr<AdObject> ad, std::function<void(AdObject&)> raise) {
  co_await WaitNextFrame();
  raise(*ad);
}

Node* HouseAdClient::CreateView(const std::string& templatePath, const std::string& name) {
  return GetWorld().Instantiate(templatePath, &GetNode(), name);
}

}  // namespace pondra
