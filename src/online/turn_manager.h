#pragma once
// The lockstep over the room's turn number: keeps "Turn", the set of players who finished the
// current turn, sends the three turn events and hands every received one (and every own one, at
// once) to its listener.
#include <cstdint>
#include <optional>
#include <set>

#include "online/turn_payloads.h"
#include "platform/core/component.h"
#include "platform/net/room_client.h"

namespace pondra {

class MultiplayerManager;

class ITurnManagerCallbacks {
 public:
  virtual ~ITurnManagerCallbacks() = default;
  virtual void OnTurnBegins(std::int32_t turn) = 0;
  virtual void OnTurnCompleted(std::int32_t turn) = 0;
  virtual void OnPlayerDice(int player, std::int32_t turn, const MoveBytes& move) = 0;
  virtual void OnPlayerToken(int player, std::int32_t turn, const MoveBytes& move) = 0;
  virtual void OnPlayerFinished(int player, std::int32_t turn) = 0;
  virtual void OnTurnTimeEnds(std::int32_t turn) = 0;
};

namespace turn_event {
inline constexpr std::uint8_t kDice = 1;
inline constexpr std::uint8_t kToken = 2;
inline constexpr std::uint8_t kFinished = 3;
}  // namespace turn_event

class TurnManager : public Component, private net::RoomListener {
 public:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  std::int32_t Turn() const;  // the room's "Turn", 0 without a room or before the first turn
  double ElapsedTimeInTurn() const;
  double RemainingSecondsInTurn() const;
  bool IsCompletedByAll() const;  // every present (not inactive) member finished `Turn`
  bool IsFinishedByMe() const;

  // Raises the turn number by one, with its start time (and `alongside`, in the same update).
  void BeginTurn(const net::Table& alongside = {});
  // Raises room event `Action` {"turn": Turn, "move": move or null} to the others (reliable,
  // cached) and hands the same table to OnEvent as the local actor before returning. Refused
  // once this phone has finished the turn.
  void SendMove(const std::optional<MoveBytes>& move, std::uint8_t Action);

  float TurnDuration = 20.0f;
  ITurnManagerCallbacks* TurnManagerListener = nullptr;
  std::set<int> finishedPlayers;  // actor numbers of the players who sent event 3 for `Turn`
  bool _isOverCallProcessed = false;

  // The receiving routine (also called by SendMove for the own event).
  void OnEvent(std::uint8_t eventCode, const net::Table& content, int senderId) override;

 private:
  void OnRoomPropertiesChanged(const net::Table& changed) override;
  // A member that went inactive, or was removed, no longer counts: the turn may be complete now.
  void OnPlayerLeft(const net::MemberInfo& member) override;
  void OnPlayerActivityChanged(const net::MemberInfo& member) override;
  void TestCompletionWithout(const net::MemberInfo& member);
  MultiplayerManager* Rooms() const;
  net::RoomClient* Client() const;
};

}  // namespace pondra
