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

  // Fills the rows from the main menu's FBUsers; slots without a row keep the template's content.
  void UpdateDataOnLeaderBoard();
  void ShowLoading();

  std::vector<Ref<Node>> PlayerProfile, PlayerName, WinCount;
  Ref<Node> CloseBtn, Loading;
  std::string guestPicture = "avatar_guest";

 private:
  std::vector<std::string> profilePaths_, namePaths_, winPaths_;
  std::string closePath_, loadingPath_;
};

}  // namespace pondra
