#include "frontend/remote_picture.h"

#include "accounts/score_manager.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/net/rest_client.h"

namespace pondra {

void LoadPlayerPicture(World& world, const std::string& userId, Node* slot) {
  if (!slot) return;
  auto* score = ScoreManager::instace();
  net::RestClient* server = score ? score->Records() : nullptr;
  if (!server) {
    LogError(slot->Name());
    return;
  }
  constexpr int kSize = 128;
  LogInfo("URL " + server->BaseUrl() + "/" + userId + "/picture" + "?g" + "&width=" + std::to_string(kSize) +
          "&height=" + std::to_string(kSize));
  server->Picture(userId, kSize, kSize, [&world, userId, target = slot->AsRef()](net::HttpResult answer) {
    Node* node = target.Get();
    if (!node) return;
    const std::string name = "player:" + userId;
    if (!answer.Ok() || !world.Platform().AddPicture(name, answer.body)) {
      LogError(node->Name());
      return;
    }
    if (!node->image) node->image.emplace();
    node->image->picture = name;
  });
}

}  // namespace pondra
