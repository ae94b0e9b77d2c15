#pragma once
// The "Waiting" window of a random match. While nobody has come for `OfferAfter` seconds of game
// time it says so and offers a choice: keep waiting (the phone stays in its room, still findable,
// and is asked again after as long), or leave (the room is left and the phone goes back to the
// main menu, as the quit confirmation's YES does). The window goes when the match begins.
#include "platform/core/component.h"

namespace pondra {

// Template: {"type": "WaitingForOpponents", "OfferAfter": seconds}. The window has "Content/Title",
// "Content/Message", "Content/Dice" and the buttons "Content/KeepWaiting" and "Content/Leave".
class WaitingForOpponents : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Start() override;

  void KeepWaiting();
  void Leave();
  bool OfferShown() const { return offerShown_; }

  double OfferAfter = 30;

 private:
  Routine OfferWhenNobodyCame();
  void ShowOffer(bool shown);

  bool offerShown_ = false;
  bool leaving_ = false;
};

}  // namespace pondra
