#include "frontend/interstitial.h"

#include "platform/core/log.h"

namespace pondra {

void ShowInterstitialIfLoaded() {
  // The advert manager is not part of this build yet: there is never an interstitial to show.
}

}  // namespace pondra
