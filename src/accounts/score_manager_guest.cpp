// The guest's owner tokens: each server issues its own, kept under the server's address; a
// server that does not know the token it is shown gets the device claimed again.
#include "accounts/score_manager.h"
#include "platform/core/log.h"
#include "platform/net/rest_client.h"
#include "platform/net/url.h"

namespace pondra {

std::string GuestTokenKey(const std::string& baseUrl) {
  const auto url = net::ParseUrl(baseUrl);
  return std::string(kLegacyGuestTokenKey) + "@" + (url ? url->host + ":" + std::to_string(url->port) : baseUrl);
}

std::string ScoreManager::StoredGuestToken() {
  auto& store = GetWorld().Store();
  // A token kept by an older game, before tokens were kept per server, serves the server that
  // issued it; any other server refuses it and the device is claimed there again.
  return store.GetString(GuestTokenKey(FirebaseURL), store.GetString(kLegacyGuestTokenKey, ""));
}

void ScoreManager::ClaimGuest(std::function<void(const net::LoginReply&)> done) {
  net::RestClient* records = Records();
  if (!records) {
    net::LoginReply none;
    none.error = "no record service";
    done(none);
    return;
  }
  // One claim at a time: a write and the room's hello may both find the token unknown.
  claimWaiters_.push_back(std::move(done));
  if (claimWaiters_.size() > 1) return;
  records->SetToken("");
  records->ClaimGuest(GetWorld().DeviceId(), [self = Ref<ScoreManager>(this)](net::LoginReply reply) {
    ScoreManager* manager = self.Get();
    if (!manager) return;
    if (reply.ok) {
      manager->GetWorld().Store().SetString(GuestTokenKey(manager->FirebaseURL), reply.token);
      manager->OwnerToken = reply.token;
    }
    auto waiters = std::move(manager->claimWaiters_);
    manager->claimWaiters_.clear();
    for (auto& waiter : waiters) waiter(reply);
  });
}

void ScoreManager::ClaimGuestAgain(const std::string& refused, std::function<void(const std::string& token)> done) {
  if (claimedAgain_) {
    // The write and the hello each find the token unknown: the second joins the claim under
    // way, or takes what it gave. Once a run: a server that refused the claim would again.
    if (!claimWaiters_.empty()) {
      ClaimGuest([done = std::move(done)](const net::LoginReply& reply) { done(reply.ok ? reply.token : std::string()); });
      return;
    }
    const std::string current = StoredGuestToken();
    done(current != refused ? current : std::string());
    return;
  }
  claimedAgain_ = true;
  const std::string server = GuestTokenKey(FirebaseURL).substr(std::string(kLegacyGuestTokenKey).size() + 1);
  ClaimGuest([done = std::move(done), server](const net::LoginReply& reply) {
    const std::string unknown = "the server at " + server + " does not know this device's guest token";
    if (reply.ok) {
      LogWarning(unknown + ": the device is claimed again there, and its record on that server starts anew");
      done(reply.token);
    } else if (reply.status == 409) {
      LogWarning(unknown + ", and the device was claimed there before: its results cannot be written there");
      done("");
    } else {
      LogWarning(unknown + ", and claiming the device again failed: " + reply.error);
      done("");
    }
  });
}

}  // namespace pondra
