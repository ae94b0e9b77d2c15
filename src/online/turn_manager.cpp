#include "online/turn_manager.h"

#include <algorithm>

#include "online/multiplayer_manager.h"
#include "online/room_service.h"
#include "online/turn_extensions.h"
#include "platform/core/log.h"

namespace pondra {

MultiplayerManager* TurnManager::Rooms() const { return MultiplayerManager::Instance(); }

net::RoomClient* TurnManager::Client() const {
  MultiplayerManager* rooms = Rooms();
  return rooms ? rooms->Client() : nullptr;
}

void TurnManager::OnEnable() {
  if (MultiplayerManager* rooms = Rooms()) {
    rooms->Unsubscribe(this);
    rooms->Subscribe(this);
  }
}

void TurnManager::OnDisable() {
  if (MultiplayerManager* rooms = Rooms()) rooms->Unsubscribe(this);
}

std::int32_t TurnManager::Turn() const {
  net::RoomClient* client = Client();
  return client ? TurnExtensions::GetTurn(*client) : 0;
}

double TurnManager::ElapsedTimeInTurn() const {
  net::RoomClient* client = Client();
  if (!client) return 0;
  // Unsigned subtraction stays correct across the wrap. A start of 2147483000 and a wrapped now of
  // -2147483296 become 2147483000 and 2147484000, which are 1000 ms apart, so 1.0 second.
  const auto now = static_cast<std::uint32_t>(ServiceNowMs(GetWorld(), *client));
  const auto start = static_cast<std::uint32_t>(TurnExtensions::GetTurnStart(*client));
  return static_cast<std::int32_t>(now - start) / 1000.0;  // the clock wraps: only differences count
}

// The clamp gives exactly 0 once time is up, which is the value that Update compares with.
double TurnManager::RemainingSecondsInTurn() const { return std::max(0.0, TurnDuration - ElapsedTimeInTurn()); }

bool TurnManager::IsCompletedByAll() const {
  net::RoomClient* client = Client();
  const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  if (!room || Turn() <= 0) return false;
  // Every member that is present has finished: one who has gone inactive holds no turn back
  // while the service keeps its seat for its time-to-live.
  for (auto& [actor, member] : room->members)
    if (!member.inactive && !finishedPlayers.count(actor)) return false;
  return true;
}

bool TurnManager::IsFinishedByMe() const {
  net::RoomClient* client = Client();
  return client && finishedPlayers.count(client->LocalActor()) > 0;
}

void TurnManager::BeginTurn(const net::Table& alongside) {
  net::RoomClient* client = Client();
  if (!client) return;
  _isOverCallProcessed = false;
  TurnExtensions::SetTurn(GetWorld(), *client, Turn() + 1, true, alongside);
}

void TurnManager::SendMove(const std::optional<MoveBytes>& move, std::uint8_t Action) {
  if (IsFinishedByMe()) {
    LogWarning("Can't SendMove. Turn is finished by this player.");
    return;
  }
  net::RoomClient* client = Client();
  if (!client || !client->InRoom()) {
    LogWarning("SendMove: not in a room; event " + std::to_string(Action) + " not sent");
    return;
  }
  net::Table table{{"turn", Turn()}};
  // The key is written even without a payload, with null as its value, because OnEvent drops a
  // table that has no "move".
  table["move"] = move ? net::Value(*move) : net::Value(nullptr);
  client->RaiseEvent(Action, table, true);
  if (Action == turn_event::kFinished) TurnExtensions::SetFinishedTurn(*client, client->LocalActor(), Turn());
  OnEvent(Action, table, client->LocalActor());
}

void TurnManager::OnEvent(std::uint8_t eventCode, const net::Table& content, int senderId) {
  if (eventCode < turn_event::kDice || eventCode > turn_event::kFinished) return;
  net::RoomClient* client = Client();
  if (!client || !client->Member(senderId)) {
    LogWarning("turn event " + std::to_string(eventCode) + " from actor " + std::to_string(senderId) +
               ", not a member of this room: dropped");
    return;
  }
  const std::int32_t* turn = net::Find<std::int32_t>(content, "turn");
  auto move = content.find("move");
  if (!turn || move == content.end()) {
    LogWarning("turn event " + std::to_string(eventCode) + " from actor " + std::to_string(senderId) +
               " without \"turn\" or \"move\": dropped");
    return;
  }
  const auto* bytes = std::get_if<net::Bytes>(&move->second);
  if (eventCode != turn_event::kFinished && !bytes) {
    LogWarning("turn event " + std::to_string(eventCode) + " from actor " + std::to_string(senderId) +
               ": \"move\" is not bytes: dropped");
    return;
  }
  if (!TurnManagerListener) return;
  switch (eventCode) {
    case turn_event::kDice: TurnManagerListener->OnPlayerDice(senderId, *turn, *bytes); break;
    case turn_event::kToken: TurnManagerListener->OnPlayerToken(senderId, *turn, *bytes); break;
    default:
      if (*turn == Turn()) {
        finishedPlayers.insert(senderId);
        TurnManagerListener->OnPlayerFinished(senderId, *turn);
      }
      if (IsCompletedByAll()) TurnManagerListener->OnTurnCompleted(Turn());
      break;
  }
}

void TurnManager::OnRoomPropertiesChanged(const net::Table& changed) {
  if (!changed.count(TurnExtensions::TurnPropKey)) return;
  _isOverCallProcessed = false;
  // Emptied before the listener is called, so that IsFinishedByMe already answers for the new turn
  // inside OnTurnBegins.
  finishedPlayers.clear();
  if (TurnManagerListener) TurnManagerListener->OnTurnBegins(Turn());
}

void TurnManager::OnPlayerLeft(const net::MemberInfo& member) {
  finishedPlayers.erase(member.actor);
  TestCompletionWithout(member);
}

void TurnManager::OnPlayerActivityChanged(const net::MemberInfo& member) {
  if (member.inactive) TestCompletionWithout(member);
}

void TurnManager::TestCompletionWithout(const net::MemberInfo& member) {
  // Completion is tested again whenever a member stops counting (inactive, or removed): one
  // that goes after the others' last event 3 of a turn would otherwise leave that turn waiting.
  if (IsCompletedByAll() && TurnManagerListener) {
    LogInfo("turn " + std::to_string(Turn()) + " is complete without actor " + std::to_string(member.actor));
    TurnManagerListener->OnTurnCompleted(Turn());
  }
}

void TurnManager::Update() {
  // The flag limits the report to one per turn, although the remaining time stays at 0 on later
  // frames; BeginTurn and a change of the turn number reset it.
  if (Turn() > 0 && RemainingSecondsInTurn() == 0 && !_isOverCallProcessed) {
    _isOverCallProcessed = true;
    if (TurnManagerListener) TurnManagerListener->OnTurnTimeEnds(Turn());
  }
}

}  // namespace pondra
