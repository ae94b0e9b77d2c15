/*
 * Connects the extras to the rest of the game: their component classes go into the global
 * registry, and the menu receives callbacks for adverts and sharing.
 */
#include "extras/register_components.h"

#include "extras/ad_manager.h"
#include "extras/app_controller.h"
#include "extras/app_manager.h"
#include "extras/daily_reward.h"
#include "extras/fortune_wheel_manager.h"
#include "extras/house_ad_client.h"
#include "extras/share_screen_shot.h"
#include "extras/star_twinkle.h"
#include "extras/truth_and_dare.h"
#include "frontend/interstitial.h"
#include "platform/core/template_library.h"

namespace pondra {

void RegisterExtrasComponents() {
  auto& registry = ComponentRegistry::Global();
  registry.Register<HouseAdClient>("HouseAdClient");
  registry.Register<AdManager>("AdManager");
  registry.Register<DailyReward>("DailyReward");
  registry.Register<FortuneWheelManager>("FortuneWheelManager");
  registry.Register<StarTwinkle>("StarTwinkle");
  registry.Register<ShareScreenShot>("ShareScreenShot");
  registry.Register<AppManager>("AppManager");
  registry.Register<AppController>("AppController");
  registry.Register<TruthAndDare>("TruthAndDare");
  // Each callback looks up the advert manager when it is called, so this can run before one
  // exists. Without a manager the show calls do nothing and the loaded test answers false.
  InstallMenuAdverts({
      [] {
        if (auto* ads = AdManager::instance()) ads->ShowInterstitial();
      },
      [] {
        auto* ads = AdManager::instance();
        return ads && ads->IsRewardVideoAdLoaded();
      },
      [] {
        if (auto* ads = AdManager::instance()) ads->ShowRewardVideo();
      },
  });
  // The sharing component is likewise looked up at each press, and a press without one is ignored.
  InstallMenuShare([] {
    if (auto* share = ShareScreenShot::Instance()) share->takeScreenShotAndShare();
  });
}

}  // namespace pondra
