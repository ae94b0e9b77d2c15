#pragma once

namespace pondra {
// Shows an interstitial advert if the advert manager has one loaded (it then requests the next).
// Nothing when there is no advert manager in this world.
void ShowInterstitialIfLoaded();
}  // namespace pondra
