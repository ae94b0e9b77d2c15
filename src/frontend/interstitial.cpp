#include "frontend/interstitial.h"

namespace pondra {

namespace {
MenuAdverts installed;
std::function<void()> installedShare;
}  // namespace

void InstallMenuAdverts(MenuAdverts adverts) { installed = std::move(adverts); }

const MenuAdverts& InstalledMenuAdverts() { return installed; }

void ShowInterstitialIfLoaded() {
  if (installed.showInterstitial) installed.showInterstitial();
}

void InstallMenuShare(std::function<void()> share) { installedShare = std::move(share); }

void ShareScreenFromMenu() {
  if (installedShare) installedShare();
}

}  // namespace pondra
