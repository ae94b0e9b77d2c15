#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pondra {

// A list of handlers for one advert event. Handlers may be added or removed while the event is
// being raised; a handler removed during a raise is not called afterwards.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;
  int Subscribe(Handler handler) {
    handlers_.push_back({nextToken_, std::make_shared<Handler>(std::move(handler))});
    return nextToken_++;
  }
  void Unsubscribe(int token) {
    std::erase_if(handlers_, [token](const Entry& e) { return e.token == token; });
  }
  std::size_t Count() const { return handlers_.size(); }
  void Raise(Args... args) const {
    auto snapshot = handlers_;
    for (auto& e : snapshot) {
      bool live = false;
      for (auto& h : handlers_) live = live || h.token == e.token;
      if (live) (*e.handler)(args...);
    }
  }

 private:
  struct Entry {
    int token;
    std::shared_ptr<Handler> handler;
  };
  std::vector<Entry> handlers_;
  int nextToken_ = 1;
};

// The default request: no targeting, no keywords.
struct AdRequest {
  std::vector<std::string> keywords;
};

enum class AdPosition { Top, Bottom };

// A banner's size; `fullWidth` is the smart banner that spans the screen's width.
struct AdSize {
  int width = 0;
  int height = 0;
  bool fullWidth = false;
  static AdSize SmartBanner() { return {0, 0, true}; }
};

// The events every advert object reports.
class AdObject {
 public:
  virtual ~AdObject() = default;
  AdEvent<> OnAdLoaded;
  AdEvent<const std::string&> OnAdFailedToLoad;  // the advert service's message
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdClosed;
  AdEvent<> OnAdLeavingApplication;
};

class BannerView : public AdObject {
 public:
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
};

class InterstitialAd : public AdObject {
 public:
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
};

// The client's single rewarded-video object.
class RewardBasedVideoAd : public AdObject {
 public:
  virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  AdEvent<> OnAdStarted;
  AdEvent<> OnAdRewarded;
};

// What the game needs of a mobile-ads client. Every event arrives on the main thread, in the
// routine pass of a frame.
class AdClient {
 public:
  virtual ~AdClient() = default;
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
  virtual std::shared_ptr<RewardBasedVideoAd> RewardBasedVideo() = 0;
};

}  // namespace pondra
