#include "extras/house_adverts.h"

#include "extras/house_ad_client.h"
#include "frontend/screen_fit.h"
#include "frontend/ui_helpers.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

namespace {
void DestroyView(Ref<Node>& view) {
  // The node may already be gone, in which case only the reference is left to clear.
  if (Node* node = view.Get()) node->GetWorld().Destroy(node);
  view.Reset();
}
}  // namespace

// ---- banner: shows itself once loaded, like a real banner

HouseBanner::~HouseBanner() { DestroyView(view_); }

void HouseBanner::LoadAd(const AdRequest& /*request*/) {
  auto* client = client_.Get();
  if (!client) return;
  std::weak_ptr<HouseBanner> weak = shared_from_this();
  client->Load(shared_from_this(), [weak] {
    auto self = weak.lock();
    if (!self || self->loaded_) return;
    self->loaded_ = true;
    if (auto* c = self->client_.Get(); c && !self->view_) {
      if (Node* view = c->CreateView("Ads/HouseBanner", "HouseBanner")) {
        // Against its edge of the screen, whatever the screen's shape.
        view->AddComponent<ScreenFit>()->SetFit(self->position_ == AdPosition::Top ? "top" : "bottom");
        view->SetActive(!self->hidden_);
        self->view_ = view->AsRef();
      }
    }
  });
}

void HouseBanner::Show() {
  hidden_ = false;
  if (Node* view = view_.Get()) view->SetActive(true);
}

void HouseBanner::Hide() {
  hidden_ = true;
  if (Node* view = view_.Get()) view->SetActive(false);
}

bool HouseBanner::IsVisible() const {
  Node* view = view_.Get();
  return view && view->ActiveSelf();
}

// ---- interstitial: a full-screen card, shown once per load

HouseInterstitial::~HouseInterstitial() { DestroyView(view_); }

void HouseInterstitial::LoadAd(const AdRequest& /*request*/) {
  auto* client = client_.Get();
  if (!client) return;
  std::weak_ptr<HouseInterstitial> weak = shared_from_this();
  client->Load(shared_from_this(), [weak] {
    if (auto self = weak.lock()) self->loaded_ = true;
  });
}

void HouseInterstitial::Show() {
  auto* client = client_.Get();
  // A load may finish while the card is still up; it then counts for the next Show after Close.
  if (!loaded_ || !client || view_) return;
  Node* view = client->CreateView("Ads/HouseInterstitial", "HouseInterstitial");
  if (!view) return;
  // Cleared only once the view exists, so a failed CreateView does not use up the load.
  loaded_ = false;
  view_ = view->AsRef();
  // Without this hold, the game dropping its last reference would run the destructor and take the
  // card away.
  client->KeepWhileShowing(shared_from_this());
  std::weak_ptr<HouseInterstitial> weak = shared_from_this();
  BindButton(view, "Content/Close", [weak] {
    if (auto self = weak.lock()) self->Close();
  });
  BindButton(view, "Content/Open", [weak] {
    if (auto self = weak.lock()) self->Open();
  });
  client->Deliver(shared_from_this(), [](AdObject& ad) { ad.OnAdOpening.Raise(); });
}

void HouseInterstitial::Close() {
  // A repeated Close finds no view and raises no second closed event.
  if (!view_) return;
  DestroyView(view_);
  if (auto* client = client_.Get()) {
    // Deliver must come before ReleaseShown: its routine shares ownership, so the object outlives
    // the client's hold, which may be the last one.
    client->Deliver(shared_from_this(), [](AdObject& ad) { ad.OnAdClosed.Raise(); });
    client->ReleaseShown(this);
  }
}

void HouseInterstitial::Open() {
  auto* client = client_.Get();
  if (!client) return;
  client->GetWorld().Platform().OpenUrl(client->clickUrl);
  client->Deliver(shared_from_this(), [](AdObject& ad) { ad.OnAdLeavingApplication.Raise(); });
}

// ---- rewarded video: a card with a countdown; closing it early skips the reward

HouseRewardedVideo::~HouseRewardedVideo() { DestroyView(view_); }

void HouseRewardedVideo::LoadAd(const AdRequest& /*request*/, const std::string& /*adUnitId*/) {
  auto* client = client_.Get();
  if (!client) return;
  std::weak_ptr<HouseRewardedVideo> weak = shared_from_this();
  client->Load(shared_from_this(), [weak] {
    if (auto self = weak.lock()) self->loaded_ = true;
  });
}

bool HouseRewardedVideo::IsShowing() const { return static_cast<bool>(view_); }

Node* HouseRewardedVideo::Part(const std::string& path) const {
  Node* view = view_.Get();
  return view ? view->Find(path) : nullptr;
}

void HouseRewardedVideo::Show() {
  auto* client = client_.Get();
  if (!loaded_ || !client || view_) return;
  Node* view = client->CreateView("Ads/HouseRewardedVideo", "HouseRewardedVideo");
  if (!view) return;
  loaded_ = false;
  view_ = view->AsRef();
  client->KeepWhileShowing(shared_from_this());
  std::weak_ptr<HouseRewardedVideo> weak = shared_from_this();
  BindButton(view, "Content/Close", [weak] {
    if (auto self = weak.lock()) self->Close();
  });
  client->Deliver(shared_from_this(), [](AdObject& ad) {
    ad.OnAdOpening.Raise();
    static_cast<HouseRewardedVideo&>(ad).OnAdStarted.Raise();
  });
  // The handle is kept so that Close can stop the countdown before it pays out.
  countdown_ = client->StartRoutine(Countdown(weak, client->rewardSeconds));
}

// With 5 seconds the label counts 5, 4, 3, 2, 1 and the reward follows; zero or less skips the
// loop. The object is locked afresh for each label and let go before the wait, so the routine does
// not keep it alive.
Routine HouseRewardedVideo::Countdown(std::weak_ptr<HouseRewardedVideo> weak, int seconds) {
  for (int left = seconds; left > 0; --left) {
    if (auto self = weak.lock()) SetLabel(self->Part("Content/Countdown"), "Reward in " + std::to_string(left));
    co_await WaitForSeconds(1.0);
  }
  auto self = weak.lock();
  if (!self || !self->view_) co_return;
  SetLabel(self->Part("Content/Countdown"), "Thanks for watching!");
  SetLabel(self->Part("Content/Close/Text"), "Close");
  // `self` keeps the object alive while the reward handlers run.
  self->OnAdRewarded.Raise();
}

void HouseRewardedVideo::Close() {
  if (!view_) return;
  countdown_.Stop();
  DestroyView(view_);
  if (auto* client = client_.Get()) {
    client->Deliver(shared_from_this(), [](AdObject& ad) { ad.OnAdClosed.Raise(); });
    client->ReleaseShown(this);
  }
}

}  // namespace pondra
