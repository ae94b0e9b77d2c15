// Other members of the room leaving the online match and coming back: the room manager's side.
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/online_timer.h"
#include "online/seat_left_label.h"
#include "online/seating.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
std::string Describe(const net::MemberInfo& m) { return "'" + m.nickname + "' (actor " + std::to_string(m.actor) + ")"; }
}  // namespace

void MultiplayerManager::OnMemberGoneOrBack(const net::MemberInfo& member, bool removed) {
  LogInfo("member " + Describe(member) +
          (removed ? " left the room" : " inactive: " + std::string(member.inactive ? "true" : "false")));
  // The service passes a member's moves on before its departure, so this board plays them first,
  // as the phones that saw them end before the departure came did: a token still walking when its
  // player leaves ends its walk (a capture, a token home) and then goes to the yard, and the move
  // that completes a player's last token decides the match whatever departure follows it.
  const bool gone = removed || member.inactive;
  if (heldChanges_.empty() && !(gone && BoardPlaysReceivedMoves())) {
    ApplyMemberGoneOrBack(member, removed);
    return;
  }
  LogInfo("member " + Describe(member) + ": handled once the moves received before it are played");
  heldChanges_.push_back({member, removed});
  if (heldChanges_.size() == 1) StartRoutine(ApplyHeldMemberChanges());
}

bool MultiplayerManager::BoardPlaysReceivedMoves() const {
  OnlineGamePlay* game = OnlineGamePlay::Instance();
  if (!game || game->IsGameOver) return false;
  StartOnlineGame* turns = StartOnlineGame::Instance();
  return game->IsDice1IsMovable || (turns && turns->PendingMoves() > 0);
}

Routine MultiplayerManager::ApplyHeldMemberChanges() {
  while (!heldChanges_.empty()) {
    co_await WaitUntil([this] { return !BoardPlaysReceivedMoves(); });
    if (heldChanges_.empty()) co_return;  // emptied meanwhile by joining a new room
    const MemberChange change = heldChanges_.front();
    heldChanges_.pop_front();
    ApplyMemberGoneOrBack(change.member, change.removed);
  }
}

void MultiplayerManager::ApplyMemberGoneOrBack(const net::MemberInfo& member, bool removed) {
  if (!removed && !member.inactive) {
    // Back within its time-to-live: in a running match and before one alike.
    ManageJoinPlayer(member);
    return;
  }
  if (!IsGameRunning) return;
  // A member removed after its time-to-live was counted when it went inactive.
  if (away_.count(member.actor)) return;
  ManageLeftPlayer(member);
}

void MultiplayerManager::ManageLeftPlayer(const net::MemberInfo& otherPlayer) {
  OnlineGamePlay* game = OnlineGamePlay::Instance();
  if (OnlineTimer* clock = OnlineTimer::Instance(); clock && game && !game->IsGameOver) clock->RunClock();
  ++LivePlayer;
  away_.insert(otherPlayer.actor);
  const net::RoomInfo* room = client_ ? client_->CurrentRoom() : nullptr;
  LogInfo("ManageLeftPlayer " + Describe(otherPlayer) + ": " + std::to_string(room ? room->members.size() : 0) +
          " members in the room, " + std::to_string(away_.size()) + " gone");
  // Every opponent has gone: the player on this phone wins.
  const std::size_t opponents = RoomPlayer == 4 ? 3 : 1;
  if (away_.size() == opponents && game) game->OpponentsLeft();
  if (!game) return;
  if (RoomPlayer == 4) {
    const std::int32_t* number = net::Find<std::int32_t>(otherPlayer.properties, "PlayerNumber");
    if (!number) {
      LogError("ManageLeftPlayer: " + Describe(otherPlayer) + " has no integer PlayerNumber");
      return;
    }
    if (bool* left = game->PlayerLeftFlag(*number)) *left = true;
    auto* turns = StartOnlineGame::Instance();
    if (auto local = turns ? turns->LocalPlayerNumber() : std::nullopt) PutKookariAtHome(*local);
    return;
  }
  *game->PlayerLeftFlag(otherPlayer.actor == 1 ? 1 : 3) = true;
}

void MultiplayerManager::ManageJoinPlayer(const net::MemberInfo& otherPlayer) {
  away_.erase(otherPlayer.actor);
  OnlineGamePlay* game = OnlineGamePlay::Instance();
  if (!game) return;
  if (RoomPlayer == 4) {
    const std::int32_t* number = net::Find<std::int32_t>(otherPlayer.properties, "PlayerNumber");
    if (!number) return;  // not numbered yet: the match has not started
    if (bool* left = game->PlayerLeftFlag(*number); left && *left) {
      *left = false;
      LogInfo("ManageJoinPlayer: number " + std::to_string(*number) + " plays again from the next turn");
    }
    return;
  }
  *game->PlayerLeftFlag(otherPlayer.actor == 1 ? 1 : 3) = false;
}

void MultiplayerManager::PutKookariAtHome(int LocalID) {
  LogInfo("PutKookariAtHome " + std::to_string(LocalID));
  OnlineGamePlay* game = OnlineGamePlay::Instance();
  if (!game) return;
  for (int R = 1; R <= 4; ++R) {
    const bool* left = game->PlayerLeftFlag(R);
    if (R == LocalID || !left || !*left) continue;
    const auto seat = SeatOfNumber(R, LocalID);
    // At once, in list order, each to the yard spot of its own number.
    for (Node* token : game->TokensOf(seat)) game->PlaceKookari(token, 0);
    MarkSeatLeft(game->GetNode(), seat);
  }
}

}  // namespace pondra
