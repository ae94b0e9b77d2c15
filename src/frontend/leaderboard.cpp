#include "frontend/leaderboard.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "accounts/remote_picture.h"
#include "frontend/main_screen.h"
#include "frontend/ui_helpers.h"
#include "platform/core/component_settings.h"

namespace pondra {

void Leaderboard::Configure(const nlohmann::json& params) {
  ReadSetting(params, "PlayerProfile", profilePaths_);
  ReadSetting(params, "PlayerName", namePaths_);
  ReadSetting(params, "WinCount", winPaths_);
  ReadSetting(params, "CloseBtn", closePath_);
  ReadSetting(params, "Loading", loadingPath_);
  ReadSetting(params, "NobodyElse", nobodyElsePath_);
}

void Leaderboard::Awake() {
  auto resolve = [this](const std::vector<std::string>& paths, std::vector<Ref<Node>>& out) {
    for (const auto& path : paths) {
      Node* n = GetNode().Find(path);
      out.push_back(n ? n->AsRef() : Ref<Node>{});
    }
  };
  resolve(profilePaths_, PlayerProfile);
  resolve(namePaths_, PlayerName);
  resolve(winPaths_, WinCount);
  if (Node* n = GetNode().Find(closePath_)) CloseBtn = n->AsRef();
  if (Node* n = GetNode().Find(loadingPath_)) Loading = n->AsRef();
  if (Node* n = GetNode().Find(nobodyElsePath_)) NobodyElse = n->AsRef();
  ShowRows(0, false);  // no row (and no word) until the records have come
}

Node* Leaderboard::RowOf(std::size_t slot) const {
  // A slot's name label sits on its row's card.
  Node* name = slot < PlayerName.size() ? PlayerName[slot].Get() : nullptr;
  return name ? name->Parent() : nullptr;
}

void Leaderboard::ShowRows(std::size_t filled, bool loaded) {
  for (std::size_t i = 0; i < PlayerName.size(); ++i)
    if (Node* row = RowOf(i)) row->SetActive(i < filled);
  Node* note = NobodyElse.Get();
  if (!note) return;
  // Fewer winners than rows: one line where the next row would be says so.
  Node* next = RowOf(filled);
  note->SetActive(loaded && next != nullptr);
  if (!next) return;
  note->anchoredPosition.y = next->anchoredPosition.y + (next->Parent() ? next->Parent()->anchoredPosition.y : 0);
  SetLabel(note, filled == 0 ? "Nobody has won yet" : "Nobody else has won yet");
}

void Leaderboard::ShowLoading() {
  if (Node* loading = Loading.Get()) loading->SetActive(true);
  if (Node* note = NobodyElse.Get()) note->SetActive(false);
}

void Leaderboard::UpdateDataOnLeaderBoard() {
  if (Node* loading = Loading.Get()) loading->SetActive(false);
  auto* menu = MainScreen::instace();
  if (!menu) return;
  const auto& rows = menu->FBUsers;
  const std::size_t shown = std::min({rows.size(), std::size_t{10}, PlayerName.size(), WinCount.size(), PlayerProfile.size()});
  for (std::size_t i = 0; i < shown; ++i) {
    const UserInformation& row = rows[i];
    if (Node* slot = PlayerProfile[i].Get()) {
      if (row.AccessToken.empty()) {
        if (!slot->image) slot->image.emplace();
        slot->image->picture = menu->Guest;
      } else {
        LoadPlayerPicture(GetWorld(), row.AccessToken, slot);
      }
    }
    SetLabel(PlayerName[i].Get(), row.UserName);
    SetLabel(WinCount[i].Get(), "Winning hands : " + std::to_string(row.TotalWinningHands));
  }
  ShowRows(shown, true);
}

}  // namespace pondra
