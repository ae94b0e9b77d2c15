// Seating the room's members when the room is full: each member numbers itself by the sorted
// actor numbers of the members the room holds at that moment (inactive ones included, so every
// phone counts the same list), the phone waits for the numbers of the members that are present,
// and a number whose member is inactive or gone is a departure from the first turn on.
#include <algorithm>
#include <utility>

#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/online_menu.h"
#include "online/online_timer.h"
#include "online/seating.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// Waiting longer than this for a member tells the players why nothing starts.
constexpr double kTellPlayersAfterSeconds = 5.0;
constexpr std::size_t kMaxEarlyMoves = 16;

const std::int32_t* PlayerNumberOf(const net::MemberInfo& member) {
  return net::Find<std::int32_t>(member.properties, "PlayerNumber");
}

std::string Who(int actor) { return "actor " + std::to_string(actor); }
}  // namespace

Player SeatOfNumber(int number, int local) { return static_cast<Player>(((number - local) % 4 + 4) % 4); }

TwoPlayerTurn TwoPlayerTurnOwner(std::int32_t turn, int localId, bool number1Left, bool number3Left) {
  if (localId != 1 && localId != 2) return {};
  const bool ownerIsNumber1 = turn % 2 == 1;
  if (ownerIsNumber1 ? number1Left : number3Left) return {std::nullopt, true};
  return {((localId == 1) == ownerIsNumber1) ? Player::Player1 : Player::Player3, false};
}

void StartOnlineGame::RefreshUIViews() {
  net::RoomClient* client = Client();
  const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  if (!room || arranging_) return;
  arranging_ = true;
  ++arrangement_;
  PlayerNumbering.clear();
  for (auto& [actor, member] : room->members) PlayerNumbering.push_back(actor);
  std::sort(PlayerNumbering.begin(), PlayerNumbering.end());
  auto at = std::find(PlayerNumbering.begin(), PlayerNumbering.end(), client->LocalActor());
  const auto number = static_cast<std::int32_t>(at - PlayerNumbering.begin()) + 1;
  client->SetLocalPlayerProperties({{"PlayerNumber", number}});
  LogInfo("PlayerNumber " + std::to_string(number));
  StartRoutine(PlayerSittingArrangement());
}

std::optional<int> StartOnlineGame::LocalPlayerNumber() const {
  net::RoomClient* client = Client();
  const int number = client && client->InRoom() ? NumberOfActor(client->LocalActor()) : 0;
  if (number == 0) return std::nullopt;
  return number;
}

int StartOnlineGame::NumberOfActor(int actor) const {
  net::RoomClient* client = Client();
  if (const net::MemberInfo* member = client ? client->Member(actor) : nullptr)
    if (const std::int32_t* number = PlayerNumberOf(*member)) return *number;
  // Never numbered itself (inactive since before the room filled): its place in the numbering.
  auto at = std::find(PlayerNumbering.begin(), PlayerNumbering.end(), actor);
  return at == PlayerNumbering.end() ? 0 : static_cast<int>(at - PlayerNumbering.begin()) + 1;
}

StartOnlineGame::SeatingState StartOnlineGame::ReadSeating(int& waitingFor) const {
  waitingFor = 0;
  net::RoomClient* client = Client();
  const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  if (!room) return SeatingState::NoRoom;
  int present = 0;
  for (auto& [actor, member] : room->members) {
    if (member.inactive) continue;
    ++present;
    if (!PlayerNumberOf(member) && waitingFor == 0) waitingFor = actor;
  }
  if (waitingFor != 0) return SeatingState::WaitingForNumber;
  if (present >= 2) return SeatingState::Ready;
  // Alone among inactive seats: a match of one cannot start. Such a seat may come back within
  // its time-to-live; once it is gone the room waits for players as before it filled.
  return RoomIsFull() ? SeatingState::WaitingForMembers : SeatingState::NotFullAgain;
}

Routine StartOnlineGame::PlayerSittingArrangement() {
  const std::uint32_t run = arrangement_;
  co_await WaitForSeconds(1.0);
  const double tellAt = GetWorld().Time() + kTellPlayersAfterSeconds;
  int loggedFor = -1;
  bool told = false;
  for (;;) {
    if (!arranging_ || run != arrangement_) co_return;  // seated meanwhile, as the first turn began
    int waitingFor = 0;
    const SeatingState state = ReadSeating(waitingFor);
    if (state == SeatingState::Ready) break;
    if (state == SeatingState::NoRoom || state == SeatingState::NotFullAgain) {
      LogInfo(state == SeatingState::NoRoom ? "the match cannot start: not in a room"
                                            : "the room is not full any more: waiting for players again");
      arranging_ = false;
      early_.clear();
      // The room's next filling numbers everyone afresh: nobody may read this number meanwhile.
      PlayerNumbering.clear();
      if (net::RoomClient* client = Client(); client && client->InRoom())
        client->SetLocalPlayerProperties({{"PlayerNumber", nullptr}});
      co_return;
    }
    // A present member whose number is late (a phone that is paused or slow) is waited for as
    // long as it stays in the room: the service makes it inactive once its connection is gone.
    if (waitingFor != loggedFor) {
      LogInfo(state == SeatingState::WaitingForNumber ? "waiting for the PlayerNumber of " + Who(waitingFor)
                                                      : "waiting for an inactive member to come back or go");
      loggedFor = waitingFor;
    }
    if (!told && GetWorld().Time() >= tellAt) {
      told = true;
      if (OnlineMenu* menu = GetOnlineMenu()) menu->Toast("Waiting for the other players");
    }
    co_await WaitForSeconds(0.1);
  }
  FinishArrangement();
  if (turnManager && turnManager->Turn() == 0) StartTurn();
}

void StartOnlineGame::FinishArrangement() {
  net::RoomClient* client = Client();
  const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  arranging_ = false;
  if (!room) return;
  const int local = NumberOfActor(client->LocalActor());
  seats_.clear();
  std::map<int, int> actorOfNumber;
  for (auto& [actor, member] : room->members) {
    const int number = NumberOfActor(actor);
    if (number >= 1 && number <= 4) actorOfNumber[number] = actor;
    Player seat = Player::Player1;
    if (actor != client->LocalActor()) {
      if (RoomSize() == 2)
        seat = Player::Player3;
      else
        seat = SeatOfNumber(number, local);
      if (local == 1) LogInfo("PlayerNumber of " + Who(actor) + ": " + std::to_string(number));
      const std::string* info = net::Find<std::string>(member.properties, "Info");
      if (auto* panels = GetNode().GetComponent<OnlineTimer>()) panels->AssignNaming(info ? *info : std::string(), number, local);
    }
    seats_[actor] = seat;
  }
  if (MultiplayerManager* rooms = MultiplayerManager::Instance()) {
    rooms->JoinedButNotStart = false;
    rooms->IsGameRunning = true;
  }
  // Who left before the start (quit while the room filled, a seat whose time-to-live ended) is a
  // departure now: its seat is skipped and marked "Left", and counts towards every opponent gone.
  if (RoomSize() == 4) CountAbsentNumbersAsDepartures(local, actorOfNumber);
  for (const EarlyMove& m : std::exchange(early_, {})) {
    if (m.code == turn_event::kDice)
      OnPlayerDice(m.sender, m.turn, m.move);
    else
      OnPlayerToken(m.sender, m.turn, m.move);
  }
}

void StartOnlineGame::CountAbsentNumbersAsDepartures(int local, const std::map<int, int>& actorOfNumber) {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  net::RoomClient* client = Client();
  if (!rooms || !client) return;
  for (int number = 1; number <= 4; ++number) {
    if (number == local) continue;
    auto it = actorOfNumber.find(number);
    const int actor = it == actorOfNumber.end() ? -number : it->second;
    const net::MemberInfo* member = client->Member(actor);
    if (member && !member->inactive) continue;
    net::MemberInfo gone = member ? *member : net::MemberInfo{};
    gone.actor = actor;
    gone.properties["PlayerNumber"] = number;
    rooms->ManageLeftPlayer(gone);
  }
}

bool StartOnlineGame::HoldUntilSeated(std::uint8_t code, int sender, std::int32_t turn, const MoveBytes& move) {
  if (!arranging_) return false;
  if (early_.size() >= kMaxEarlyMoves) {
    LogWarning("event " + std::to_string(code) + " from " + Who(sender) + ": too many moves waiting for the seats: dropped");
    return true;
  }
  early_.push_back({code, sender, turn, move});
  return true;
}

std::optional<Player> StartOnlineGame::SeatOfActor(int actor) const {
  auto it = seats_.find(actor);
  if (it == seats_.end()) return std::nullopt;
  return it->second;
}

bool StartOnlineGame::AcceptsOwnRoll() const {
  net::RoomClient* client = Client();
  if (!client || !client->InRoom() || arranging_ || !turnManager || turnManager->Turn() == 0) return false;
  if (turnManager->IsFinishedByMe()) return false;
  return SeatOfActor(client->LocalActor()) == Player::Player1 && OwnerOfTurn(turnManager->Turn()) == Player::Player1;
}

}  // namespace pondra
