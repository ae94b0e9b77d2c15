#include "frontend/interstitial.h"

namespace pondra {

namespace {
MenuAdverts installed;
}

void InstallMenuAdverts(MenuAdverts adverts) { installed = std::move(adverts); }

const MenuAdverts& InstalledMenuAdverts() { return installed; }

void ShowInterstitialIfLoaded() {
  if (installed.showInterstitial) installed.showInterstitial();
}

}  // namespace pondra
