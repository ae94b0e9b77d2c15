#pragma once

#include <memory>
#include <string>

#include "extras/ad_client.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace pondra {

class HouseAdClient;
class Node;

// The three house advert objects of HouseAdClient. Each keeps a weak hold on its client and on
// the view it shows; a view outlives nothing: destroying the object takes its view off the screen.

// A full-screen house advert that a person can close (the close button or the back key).
class HouseCard {
 public:
  virtual ~HouseCard() = default;
  virtual void Close() = 0;
};

class HouseBanner : public BannerView, public std::enable_shared_from_this<HouseBanner> {
 public:
  HouseBanner(Ref<HouseAdClient> client, AdPosition position) : client_(std::move(client)), position_(position) {}
  ~HouseBanner() override;
  void LoadAd(const AdRequest& request) override;
  void Show() override;
  void Hide() override;
  bool IsVisible() const override;

 private:
  Ref<HouseAdClient> client_;
  AdPosition position_;
  Ref<Node> view_;
  bool loaded_ = false;
  bool hidden_ = false;
};

class HouseInterstitial : public InterstitialAd, public HouseCard, public std::enable_shared_from_this<HouseInterstitial> {
 public:
  explicit HouseInterstitial(Ref<HouseAdClient> client) : client_(std::move(client)) {}
  ~HouseInterstitial() override;
  void LoadAd(const AdRequest& request) override;
  bool IsLoaded() const override { return loaded_; }
  void Show() override;
  void Close() override;

 private:
  void Open();
  Ref<HouseAdClient> client_;
  Ref<Node> view_;
  bool loaded_ = false;
};

class HouseRewardedVideo : public RewardBasedVideoAd, public HouseCard, public std::enable_shared_from_this<HouseRewardedVideo> {
 public:
  explicit HouseRewardedVideo(Ref<HouseAdClient> client) : client_(std::move(client)) {}
  ~HouseRewardedVideo() override;
  void LoadAd(const AdRequest& request, const std::string& adUnitId) override;
  bool IsLoaded() const override { return loaded_; }
  void Show() override;
  bool IsShowing() const;
  void Close() override;

 private:
  static Routine Countdown(std::weak_ptr<HouseRewardedVideo> self, int seconds);
  Node* Part(const std::string& path) const;
  Ref<HouseAdClient> client_;
  Ref<Node> view_;
  RoutineHandle countdown_;
  bool loaded_ = false;
};

}  // namespace pondra
