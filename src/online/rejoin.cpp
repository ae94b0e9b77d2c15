// This phone coming back to a room whose match runs, after its board was gone (a lost
// connection returns to the main menu; the remembered private room is re-joined when the
// connection is back).
#include "match/board_parts.h"
#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "online/board_snapshot.h"
#include "online/multiplayer_manager.h"
#include "online/online_game_play.h"
#include "online/seating.h"
#include "online/start_online_game.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void OnlineGamePlay::RestoreBoard(const BoardSnapshot& board, int LocalID) {
  FinishLine* results = Collector();
  for (int number = 1; number <= 4; ++number) {
    auto& tokens = TokensOf(SeatOfNumber(number, LocalID));
    for (std::size_t t = 0; t < tokens.size() && t < 4; ++t) {
      const int index = board.tokens[static_cast<std::size_t>(number - 1)][t];
      if (GameBoardPoint::IsAtCentre(index)) {
        SetKookariIndex(tokens[t], index);
        if (results)
          results->AddInCollector(tokens[t]);
        else
          tokens[t]->SetActive(false);
      } else {
        PlaceKookari(tokens[t], index);
      }
    }
  }
  PreviousTurnIndex = board.previousTurnIndex;
  NextTurnIndex = board.nextTurnIndex;
}

void StartOnlineGame::RejoinRunningMatch() {
  net::RoomClient* client = Client();
  MultiplayerManager* rooms = MultiplayerManager::Instance();
  OnlineGamePlay* game = Game();
  const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
  if (!room || !rooms || !game || !turnManager) return;
  const std::int32_t turn = turnManager->Turn();
  LogInfo("back in room " + room->name + ", whose match is at turn " + std::to_string(turn));
  auto leave = [&](const std::string& why) {
    LogInfo(why + ": leaving the room");
    rooms->ManualyCreatedRoom.clear();
    client->LeaveRoom(false);  // the local-left steps return to the main menu
  };
  // The only opponent won when this phone left.
  if (RoomSize() == 2) return leave("the two-player match was decided when this phone left");
  const net::Bytes* bytes = net::Find<net::Bytes>(room->properties, BoardSnapshot::PropKey);
  const auto board = bytes ? BoardSnapshot::Desserialize(*bytes) : std::nullopt;
  const auto local = LocalPlayerNumber();
  if (!board || !local) return leave("the room holds no board of its match, or no number of this phone");

  // A member who comes back is not numbered again: the seats follow the numbers it had.
  seats_.clear();
  std::map<int, int> actorOfNumber;
  for (auto& [actor, member] : room->members)
    if (const std::int32_t* number = net::Find<std::int32_t>(member.properties, "PlayerNumber");
        number && *number >= 1 && *number <= 4) {
      seats_[actor] = SeatOfNumber(*number, *local);
      actorOfNumber[*number] = actor;
    }
  game->RestoreBoard(*board, *local);
  rooms->JoinedButNotStart = false;
  rooms->IsGameRunning = true;
  // The others sent this phone's tokens home when it left.
  for (Node* token : game->TokensOf(Player::Player1)) game->PlaceKookari(token, 0);
  // Who is away now is away on this board too; a member removed meanwhile is known by its number only.
  CountAbsentNumbersAsDepartures(*local, actorOfNumber);
  // The current turn begins here as it began on the others; its cached events follow, and those
  // of earlier turns are held by the board already.
  rejoinedAtTurn_ = turn;
  begunTurn_ = turn - 1;
  OnTurnBegins(turn);
}

}  // namespace pondra
