#pragma once
// The online board's turn handler: translates between the turn protocol (TurnManager) and the
// online match engine (OnlineGamePlay), numbers the room's players when the room is full and
// seats them on this phone.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "match/player.h"
#include "online/turn_manager.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/core/world.h"

namespace pondra {

class OnlineGamePlay;

class StartOnlineGame : public Component,
                        public ClassInstance<StartOnlineGame>,
                        public ITurnManagerCallbacks,
                        private net::RoomListener {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  // ---- sent by the online engine
  void MakeTurn(std::int32_t Dice1);
  void MoveToken(const std::string& KookariName, std::int32_t KookariIndex);
  void FinishTurn();
  void StartTurn();  // the master client raises the turn number
  void EndGame();    // leaves the room, keeping the seat for the room's player time-to-live

  // ---- seating
  void RefreshUIViews();
  // This phone came back to a room whose match runs (rejoin.cpp): a two-player match was decided
  // when it left; a four-player board is rebuilt as the others show it.
  void RejoinRunningMatch();
  Routine PlayerSittingArrangement();
  // The numbers are in (or the first turn began): seat every member, count the numbers whose
  // member is away as departures, and hand on the moves that came meanwhile.
  void FinishArrangement();
  // Four players: every number other than `local` without an active member is a departure.
  void CountAbsentNumbersAsDepartures(int local, const std::map<int, int>& actorOfNumber);
  // The room-wide number of member `actor`: its "PlayerNumber", else its place in this phone's
  // numbering; 0 when neither is known.
  int NumberOfActor(int actor) const;
  // A roll of this phone's own seat would be played now (seated, its turn, not ended here):
  // only then is the own die tappable.
  bool AcceptsOwnRoll() const;

  // ---- ITurnManagerCallbacks
  void OnTurnBegins(std::int32_t turn) override;
  void OnTurnCompleted(std::int32_t turn) override;
  void OnPlayerDice(int player, std::int32_t turn, const MoveBytes& move) override;
  void OnPlayerToken(int player, std::int32_t turn, const MoveBytes& move) override;
  void OnPlayerFinished(int player, std::int32_t turn) override;
  void OnTurnTimeEnds(std::int32_t turn) override;

  // The seat on this phone of the member with actor number `actor`, once the seats are known.
  std::optional<Player> SeatOfActor(int actor) const;
  // The local "PlayerNumber" (until the service echoes it, its place in this phone's numbering),
  // or nothing before it is known.
  std::optional<int> LocalPlayerNumber() const;
  // The actor → seat map of this phone, filled by the arrangement.
  const std::map<int, Player>& SeatMap() const { return seats_; }
  // Moves received but not yet applied: a roll waits until this phone's engine has finished the
  // previous move of the turn (a peer's next roll may arrive while its token still walks here).
  std::size_t PendingMoves() const { return pending_.size(); }
  // Rolls handed to this phone's rules so far (the own and the others').
  std::uint64_t RollsApplied() const { return rollsApplied_; }

  TurnManager* turnManager = nullptr;
  std::vector<std::int32_t> PlayerNumbering;
  // ---- the reconnection window (reconnect_window.cpp)
  void CheckReconnection();  // every frame while the board exists
  void GenerateReconnectObject();
  void DestroyReconnectObject();
  void ReconnectToTheServer();
  bool IsReconnectObjectActive = false;
  Ref<Node> Connecting;

 private:
  // net::RoomListener, through the room manager.
  void OnJoinedRoom() override;
  void OnPlayerEntered(const net::MemberInfo& member) override;
  void OnPlayerLeft(const net::MemberInfo& member) override;
  void OnLeftRoom() override;

  struct PendingMove {
    std::uint8_t code;
    int sender;
    Player seat;
    std::int32_t dice = 0;
    std::string tokenName;
    std::int32_t tokenIndex = 0;
  };
  void ApplyPendingMoves();
  // A peer's move that came while this phone was still seating the room's members (the master's
  // first roll can arrive before this phone's arrangement has ended): kept until the seats are
  // known, then handed on in its order. True when the move is kept (or dropped, the store full).
  struct EarlyMove {
    std::uint8_t code;
    int sender;
    std::int32_t turn;
    MoveBytes move;
  };
  bool HoldUntilSeated(std::uint8_t code, int sender, std::int32_t turn, const MoveBytes& move);
  // The seat of this phone that owns the current turn's roll, by the turn number (two players)
  // or by the global turn flags (four players); nothing when the roll must be dropped.
  std::optional<Player> SeatOfTurn(std::int32_t turn) const;
  // The same, telling of a departed owner in the log only when `logDropped` (a roll dropped).
  std::optional<Player> OwnerOfTurn(std::int32_t turn, bool logDropped = false) const;
  // Two players: who this phone is in the turn order, 1 (odd turns) or 2 (even turns): its
  // "PlayerNumber", else its actor number.
  int TwoPlayerLocalID() const;
  enum class SeatingState { Ready, WaitingForNumber, WaitingForMembers, NotFullAgain, NoRoom };
  // Where the seating stands; `waitingFor`: the present member whose number is still missing.
  SeatingState ReadSeating(int& waitingFor) const;
  bool RoomIsFull() const;
  OnlineGamePlay* Game() const;
  net::RoomClient* Client() const;
  int RoomSize() const;
  Routine RaiseTurnAfterPause();

  std::map<int, Player> seats_;
  std::deque<PendingMove> pending_;
  std::vector<EarlyMove> early_;
  std::int32_t begunTurn_ = 0;      // the last turn begun on this phone
  std::int32_t completedTurn_ = 0;  // the last turn whose completion started the pause
  bool arranging_ = false;
  std::uint32_t arrangement_ = 0;    // counts the arrangements begun: a stale one stops
  std::int32_t rejoinedAtTurn_ = 0;  // the room's turn when this phone came back; 0: it never left
  std::uint64_t rollsApplied_ = 0;
};

}  // namespace pondra
