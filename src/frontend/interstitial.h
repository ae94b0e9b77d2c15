#pragma once

#include <functional>

namespace pondra {

// What the menus ask of the advert manager, which lives in extras above the front end and
// installs these when its components are registered. Each reaches the current world's manager
// and does nothing when there is none; so does a hook never installed.
struct MenuAdverts {
  std::function<void()> showInterstitial;
  std::function<bool()> isRewardVideoLoaded;
  std::function<void()> showRewardVideo;
};
void InstallMenuAdverts(MenuAdverts adverts);
const MenuAdverts& InstalledMenuAdverts();

// Shows an interstitial advert if the advert manager has one loaded (it then requests the next).
// Nothing when there is no advert manager in this world.
void ShowInterstitialIfLoaded();

// The room-code window's share button: the screenshot sharing of extras, installed the same way.
void InstallMenuShare(std::function<void()> share);
void ShareScreenFromMenu();
}  // namespace pondra
