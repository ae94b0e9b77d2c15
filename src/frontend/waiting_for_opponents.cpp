#include "frontend/waiting_for_opponents.h"

#include <nlohmann/json.hpp>

#include "frontend/ui_controller.h"
#include "frontend/ui_helpers.h"
#include "online/multiplayer_manager.h"
#include "platform/core/component_settings.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
constexpr const char* kSearchingTitle = "Finding Opponents";
constexpr const char* kSearchingMessage = "Waiting for other players to join...";
constexpr const char* kNobodyTitle = "Nobody Found Yet";
constexpr const char* kNobodyMessage = "No other players have joined so far. Wait a little longer, or leave?";
constexpr const char* kNotFullTitle = "Seats Still Empty";
constexpr const char* kNotFullMessage = "Not every seat has been taken so far. Wait a little longer, or leave?";

// Others already wait in the room (a four-player room filling up): nobody is the wrong word.
bool OthersInRoom() {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  const net::RoomInfo* room = rooms && rooms->Client() ? rooms->Client()->CurrentRoom() : nullptr;
  return room && room->members.size() > 1;
}
}  // namespace

void WaitingForOpponents::Configure(const nlohmann::json& params) { ReadSetting(params, "OfferAfter", OfferAfter); }

void WaitingForOpponents::Start() {
  Node& window = GetNode();
  BindButton(&window, "Content/KeepWaiting", [this] { KeepWaiting(); });
  BindButton(&window, "Content/Leave", [this] { Leave(); });
  ShowOffer(false);
  StartRoutine(OfferWhenNobodyCame());
}

Routine WaitingForOpponents::OfferWhenNobodyCame() {
  co_await WaitForSeconds(OfferAfter);
  LogInfo("nobody found for a random match yet: offering to keep waiting or leave");
  ShowOffer(true);
}

void WaitingForOpponents::KeepWaiting() {
  if (!offerShown_ || leaving_) return;
  LogInfo("keep waiting for opponents");
  ShowOffer(false);
  StartRoutine(OfferWhenNobodyCame());
}

void WaitingForOpponents::Leave() {
  if (!offerShown_ || leaving_) return;
  leaving_ = true;
  LogInfo("leave the random match nobody came to");
  if (auto* ui = UIController::instace()) ui->YesQuitGame();
}

void WaitingForOpponents::ShowOffer(bool shown) {
  offerShown_ = shown;
  Node& window = GetNode();
  const bool others = shown && OthersInRoom();
  SetLabel(window.Find("Content/Title"), !shown ? kSearchingTitle : others ? kNotFullTitle : kNobodyTitle);
  SetLabel(window.Find("Content/Message"), !shown ? kSearchingMessage : others ? kNotFullMessage : kNobodyMessage);
  if (Node* dice = window.Find("Content/Dice")) dice->SetActive(!shown);
  for (const char* button : {"Content/KeepWaiting", "Content/Leave"})
    if (Node* node = window.Find(button)) node->SetActive(shown);
}

}  // namespace pondra
