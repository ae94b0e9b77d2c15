// What the main menu asks of the game server: the leaderboard's rows and the remote "Version".
#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "frontend/leaderboard.h"
#include "frontend/main_screen.h"
#include "platform/core/log.h"
#include "platform/net/rest_client.h"

namespace pondra {

void MainScreen::GetUsers() {
  auto* score = ScoreManager::instace();
  if (!score) return;
  // A failed load leaves the loading indicator and the button off until the scene opens again.
  score->ReadTopRows(10, [this, self = weak_from_this()](bool ok, std::vector<UserInformation> rows) {
    if (self.expired() || IsDestroyed() || !ok) return;
    FBUsers = std::move(rows);
    if (Node* b = LeaderBoard.Get(); b && b->button) b->button->interactable = true;
    Node* board = LeaderBoardObject.Get();
    if (auto* leaderboard = board ? board->GetComponent<Leaderboard>() : nullptr) leaderboard->UpdateDataOnLeaderBoard();
  });
}

void MainScreen::CheckRemoteVersion() {
  auto* score = ScoreManager::instace();
  net::RestClient* server = score ? score->Records() : nullptr;
  if (!server) return;
  server->RemoteVersion([this, self = weak_from_this()](std::optional<double> version) {
    if (self.expired() || IsDestroyed() || !version) return;
    HandleRemoteUpdate(static_cast<float>(*version));
  });
}

}  // namespace pondra
