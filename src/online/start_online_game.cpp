#include "online/start_online_game.h"

#include <algorithm>
#include <utility>

#include "match/gameplay.h"
#include "match/get_current_index.h"
#include "online/board_snapshot.h"
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/online_menu.h"
#include "online/online_timer.h"
#include "online/seating.h"
#include "online/turn_extensions.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// Caps early_ and pending_ separately: with 16 moves held in one of them, the next is dropped with
// a warning.
constexpr std::size_t kMaxPendingMoves = 16;

std::string Who(int actor) { return "actor " + std::to_string(actor); }
}  // namespace

net::RoomClient* StartOnlineGame::Client() const {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  return rooms ? rooms->Client() : nullptr;
}

OnlineGamePlay* StartOnlineGame::Game() const {
  // An engine on this board's own node is preferred; the global instance is the fallback.
  if (auto* g = GetNode().GetComponent<OnlineGamePlay>()) return g;
  return OnlineGamePlay::Instance();
}

int StartOnlineGame::RoomSize() const {
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  // Without a room manager the size counts as 2, so the two-player branches apply.
  return rooms ? rooms->RoomPlayer : 2;
}

void StartOnlineGame::Awake() {
  ReplaceAsInstance();  // the newest online board is the live one
  turnManager = GetNode().AddComponent<TurnManager>();
  turnManager->TurnManagerListener = this;
  // Replaces TurnManager's default of 20 seconds; RemainingSecondsInTurn counts down from this
  // value.
  turnManager->TurnDuration = 15;
}

void StartOnlineGame::OnEnable() {
  if (MultiplayerManager* rooms = MultiplayerManager::Instance()) {
    // Removing the entry first means a repeated enable does not rely on Subscribe to refuse
    // duplicates.
    rooms->Unsubscribe(this);
    rooms->Subscribe(this);
  }
}

void StartOnlineGame::OnDisable() {
  if (MultiplayerManager* rooms = MultiplayerManager::Instance()) rooms->Unsubscribe(this);
}

void StartOnlineGame::Update() {
  // Tried again every frame, because ApplyPendingMoves stops at a roll while the previous one
  // still plays, and nothing else here would resume the queue without a new move.
  ApplyPendingMoves();
  CheckReconnection();
}

// ---------------------------------------------------------------- sending

void StartOnlineGame::MakeTurn(std::int32_t Dice1) {
  // The own roll is not applied here: SendMove hands it back through OnPlayerDice before
  // returning, so own and remote rolls take the same checks and the same queue.
  if (turnManager) turnManager->SendMove(DiceValue{Dice1}.Serialize(), turn_event::kDice);
}

void StartOnlineGame::MoveToken(const std::string& KookariName, std::int32_t KookariIndex) {
  if (turnManager) turnManager->SendMove(Token{KookariName, KookariIndex}.Serialize(), turn_event::kToken);
}

void StartOnlineGame::FinishTurn() {
  // Event 3 has no payload. Once it is recorded for the current turn, SendMove refuses further
  // events and ApplyPendingMoves drops whatever is still queued.
  if (turnManager) turnManager->SendMove(std::nullopt, turn_event::kFinished);
}

void StartOnlineGame::StartTurn() {
  net::RoomClient* client = Client();
  // Every phone gets here after seating and after a completed turn. The master test leaves one
  // writer, so the number rises by one and not once per member.
  if (!client || !client->IsMasterClient() || !turnManager) return;
  // Four players: the board as the turn begins goes with it, for a member who comes back.
  net::Table alongside;
  OnlineGamePlay* game = Game();
  if (auto local = LocalPlayerNumber(); game && local && RoomSize() == 4)
    alongside[BoardSnapshot::PropKey] = BoardSnapshot::Of(*game, *local).Serialize();
  turnManager->BeginTurn(alongside);
}

void StartOnlineGame::EndGame() {
  LogInfo("EndGame");
  if (net::RoomClient* client = Client(); client && client->InRoom()) {
    // The way back to the menu is left to OnLeftRoom, which the room listener calls.
    client->LeaveRoom(true);
    return;
  }
  // No room to leave (the connection is gone): the steps of a left room run at once, so a quit
  // never waits for a report that cannot come.
  OnLeftRoom();
}

// ---------------------------------------------------------------- the room

bool StartOnlineGame::RoomIsFull() const {
  net::RoomClient* client = Client();
  const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  return room && static_cast<int>(room->members.size()) == RoomSize();
}

void StartOnlineGame::OnJoinedRoom() {
  // A turn above 0 means that the match already runs, so this phone rejoins it and is not numbered
  // again. Otherwise the phone that fills the room starts the seating here, while those already
  // inside start it in OnPlayerEntered.
  if (turnManager && turnManager->Turn() > 0) {
    RejoinRunningMatch();
    return;
  }
  if (!RoomIsFull()) {
    LogInfo("Waiting for another player");
  } else if (turnManager && turnManager->Turn() == 0) {
    RefreshUIViews();
  }
}

void StartOnlineGame::OnPlayerEntered(const net::MemberInfo& member) {
  LogInfo("Other player arrived: " + Who(member.actor));
  // The test for turn 0 keeps a member who enters during a running match from starting the seating
  // again.
  if (RoomIsFull() && turnManager && turnManager->Turn() == 0) RefreshUIViews();
}

void StartOnlineGame::OnPlayerLeft(const net::MemberInfo& member) {
  // Only logged, because TurnManager listens to the room itself and tests there whether the
  // departure completes the turn.
  LogInfo("player left the room: " + Who(member.actor) + " " + member.nickname);
}

void StartOnlineGame::OnLeftRoom() {
  LogInfo("the local player left the room");
  OnlineGamePlay* game = Game();
  if (game && game->IsGameOver) return;  // the result screen leads back to the main menu
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  if (!rooms) return;
  // A private room that had not started, left without the player asking: kept for re-joining.
  if (!rooms->ManualyCreatedRoom.empty() && rooms->JoinedButNotStart && !rooms->GoingLeftRoom) return;
  rooms->ManualyCreatedRoom.clear();
  if (OnlineMenu* menu = GetOnlineMenu()) menu->ReturnToMainMenu();
}

// ---------------------------------------------------------------- the turn protocol

void StartOnlineGame::OnTurnBegins(std::int32_t turn) {
  if (turn <= begunTurn_) {
    LogWarning("turn " + std::to_string(turn) + " begun again (this phone is at turn " + std::to_string(begunTurn_) +
               "): ignored");
    return;
  }
  begunTurn_ = turn;
  // The master began the match before this phone had every number: the room's numbers are
  // settled by then, so the phone seats the members with what it has.
  if (arranging_) {
    LogInfo("turn " + std::to_string(turn) + " begins while this phone seats the room: seated now");
    FinishArrangement();
  }
  if (OnlineMenu* menu = GetOnlineMenu()) menu->CloseWaitingWindow();
  OnlineGamePlay* game = Game();
  net::RoomClient* client = Client();
  if (!game || !client) return;
  if (RoomSize() == 2)
    game->SetTurnByMasterClientTwo(turn, TwoPlayerLocalID());
  else if (auto number = LocalPlayerNumber())
    game->SetTurnByMasterClientFour(turn, *number);
  else
    LogError("turn " + std::to_string(turn) + " begun before this phone's PlayerNumber is known");
}

void StartOnlineGame::OnTurnCompleted(std::int32_t turn) {
  if (turn <= completedTurn_) return;  // one pause per turn, however many event 3 arrive
  completedTurn_ = turn;
  StartRoutine(RaiseTurnAfterPause());
}

Routine StartOnlineGame::RaiseTurnAfterPause() {
  co_await WaitForSeconds(1.0);
  // The master test inside StartTurn runs after the pause, so the phone that is master at that
  // moment raises the turn, even if the role moved during the wait.
  StartTurn();
}

std::optional<Player> StartOnlineGame::SeatOfTurn(std::int32_t turn) const { return OwnerOfTurn(turn, true); }

int StartOnlineGame::TwoPlayerLocalID() const {
  net::RoomClient* client = Client();
  if (!client) return 0;
  // The numbers are the actor numbers 1 and 2 when the room filled at once; when a member left
  // before it filled again (actors 1 and 3) they still say who plays the odd turns.
  const int number = NumberOfActor(client->LocalActor());
  return number == 1 || number == 2 ? number : client->LocalActor();
}

std::optional<Player> StartOnlineGame::OwnerOfTurn(std::int32_t turn, bool logDropped) const {
  OnlineGamePlay* game = Game();
  net::RoomClient* client = Client();
  if (!game || !client) return std::nullopt;
  if (RoomSize() == 2) {
    const TwoPlayerTurn owner = TwoPlayerTurnOwner(turn, TwoPlayerLocalID(), game->IsPlayer1Left, game->IsPlayer3Left);
    if (owner.ownerLeft && logDropped) LogInfo("End Game Here");
    return owner.seat;
  }
  auto local = LocalPlayerNumber();
  if (!local) return std::nullopt;
  const bool flags[] = {game->GlobalPlayer1, game->GlobalPlayer2, game->GlobalPlayer3, game->GlobalPlayer4};
  for (int g = 1; g <= 4; ++g)
    if (flags[g - 1]) return SeatOfNumber(g, *local);
  return std::nullopt;
}

void StartOnlineGame::OnPlayerDice(int player, std::int32_t turn, const MoveBytes& move) {
  // Codes 1 and 2 are delivered whatever their turn number; only a board rebuilt on coming back
  // already holds what the cached events of earlier turns did.
  if (turn < rejoinedAtTurn_) return;
  if (HoldUntilSeated(turn_event::kDice, player, turn, move)) return;
  auto value = DiceValue::Desserialize(move);
  if (!value) {
    LogWarning("event 1 from " + Who(player) + ": the die value is short (" + std::to_string(move.size()) + " bytes): dropped");
    return;
  }
  if (value->Dice1 < 1 || value->Dice1 > 6) {
    LogWarning("event 1 from " + Who(player) + ": die value " + std::to_string(value->Dice1) + " is not 1 to 6: dropped");
    return;
  }
  // Routed by this phone's own turn number: a peer's "turn" never picks the seat.
  auto seat = SeatOfTurn(turnManager ? turnManager->Turn() : turn);
  if (!seat) {
    LogWarning("event 1 from " + Who(player) + ": no seat owns this turn's roll: dropped");
    return;
  }
  // An actor without a seat yields an empty optional, which differs from the filled `seat`, so
  // this one comparison rejects unknown senders too.
  if (SeatOfActor(player) != seat) {
    LogWarning("event 1 from " + Who(player) + ": that player's seat is not to move: dropped");
    return;
  }
  if (pending_.size() >= kMaxPendingMoves) {
    LogWarning("event 1 from " + Who(player) + ": too many moves waiting: dropped");
    return;
  }
  pending_.push_back({turn_event::kDice, player, *seat, value->Dice1, {}, 0});
  // Lets a ready engine play the roll within this call; otherwise it stays queued for Update.
  ApplyPendingMoves();
}

void StartOnlineGame::OnPlayerToken(int player, std::int32_t turn, const MoveBytes& move) {
  if (turn < rejoinedAtTurn_) return;  // held by the board rebuilt on coming back
  if (HoldUntilSeated(turn_event::kToken, player, turn, move)) return;
  auto token = Token::Desserialize(move);
  if (!token) {
    LogWarning("event 2 from " + Who(player) + ": the token is short or malformed: dropped");
    return;
  }
  if (TokenNumber(token->TokenName) == 0) {
    LogWarning("event 2 from " + Who(player) + ": no token is named '" + token->TokenName + "': dropped");
    return;
  }
  OnlineGamePlay* game = Game();
  MatchEngine* rules = game ? game->Rules() : nullptr;
  auto seat = SeatOfActor(player);
  if (!rules || !seat || *seat != rules->PlayerTurn) {
    LogWarning("event 2 from " + Who(player) + ": that player's seat is not to move: dropped");
    return;
  }
  if (pending_.size() >= kMaxPendingMoves) {
    LogWarning("event 2 from " + Who(player) + ": too many moves waiting: dropped");
    return;
  }
  pending_.push_back({turn_event::kToken, player, *seat, 0, token->TokenName, token->TokenIndex});
  ApplyPendingMoves();
}

void StartOnlineGame::ApplyPendingMoves() {
  OnlineGamePlay* game = Game();
  MatchEngine* rules = game ? game->Rules() : nullptr;
  if (!rules) return;
  while (!pending_.empty()) {
    PendingMove& next = pending_.front();
    if (rules->IsGameOver) {
      pending_.clear();
      return;
    }
    if (turnManager && turnManager->IsFinishedByMe()) {
      // This phone's clock ended the turn before the move arrived: applying it now would make
      // this board differ from the ones that ended the turn without it.
      LogWarning("event " + std::to_string(next.code) + " from " + Who(next.sender) +
                 " came after this phone ended the turn: dropped");
      pending_.pop_front();
      continue;
    }
    if (next.code == turn_event::kDice) {
      if (game->RollInProgress()) return;  // the previous move of the turn still plays here
      const PendingMove m = next;
      pending_.pop_front();
      ++rollsApplied_;
      game->ApplyRoll(m.seat, m.dice);
      continue;
    }
    const PendingMove m = next;
    pending_.pop_front();
    const bool awaitingChoice = rules->Dice1 != 0 && !rules->IsDice1IsMovable && !rules->IsDice1IsMoved;
    if (!awaitingChoice || m.seat != rules->PlayerTurn) {
      LogWarning("event 2 from " + Who(m.sender) + " (" + m.tokenName + "): no roll waits for a choice: dropped");
      continue;
    }
    const int number = TokenNumber(m.tokenName);
    auto& tokens = rules->TokensOf(rules->PlayerTurn);
    Node* token =
        number >= 1 && number <= static_cast<int>(tokens.size()) ? tokens[static_cast<std::size_t>(number - 1)] : nullptr;
    if (!token || KookariIndex(token) != m.tokenIndex) {
      LogWarning("event 2 from " + Who(m.sender) + ": " + m.tokenName + " is not at index " + std::to_string(m.tokenIndex) +
                 ": dropped");
      continue;
    }
    rules->IsKookariMovable(m.tokenName, m.tokenIndex, false);
    if (!rules->IsDice1IsMovable)
      LogWarning("event 2 from " + Who(m.sender) + ": " + m.tokenName + " cannot make that move: dropped");
  }
}

// Nothing to do per player: TurnManager keeps the set of finished players and calls
// OnTurnCompleted when it is full.
void StartOnlineGame::OnPlayerFinished(int /*player*/, std::int32_t /*turn*/) {}

void StartOnlineGame::OnTurnTimeEnds(std::int32_t turn) { LogError("OnTurnTimeEnds" + std::to_string(turn)); }

}  // namespace pondra
