#include "frontend/interstitial.h"

#include "extras/ad_manager.h"

namespace pondra {

void ShowInterstitialIfLoaded() {
  if (auto* ads = AdManager::instance()) ads->ShowInterstitial();
}

}  // namespace pondra
