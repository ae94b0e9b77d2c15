#pragma once

#include <string>
#include <vector>

#include "accounts/user_information.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace pondra {

// The leaderboard window (the permanent window "LeaderBoard"): up to ten rows of the account
// players with the most wins, each with its picture, name and "Winning hands : " count.
class Leaderboard : public Component {
 public:
  void Configure(const nlohmann::json& params) override;
  void Awake() override;

  // Fills the rows from the main menu's FBUsers and shows only those; when fewer players have a
  // record than there are rows, the line "Nobody else has won yet" follows the last.
  void UpdateDataOnLeaderBoard();
  void ShowLoading();

  std::vector<Ref<Node>> PlayerProfile, PlayerName, WinCount;
  Ref<Node> CloseBtn, Loading, NobodyElse;
  std::string guestPicture = "avatar_guest";

 private:
  std::vector<std::string> profilePaths_, namePaths_, winPaths_;
  Node* RowOf(std::size_t slot) const;
  void ShowRows(std::size_t filled, bool loaded);

  std::string closePath_, loadingPath_, nobodyElsePath_;
};

}  // namespace pondra
