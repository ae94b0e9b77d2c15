#pragma once
// The board of a running four-player match as every phone shows it when a turn begins: each
// member's token path indexes by room-wide player number, and the counters of the turn order.
// The master client writes it with the turn number ("Board", in the same property update as
// "Turn"), so a member who comes back to the room after its board was gone starts from the
// board the others show, then plays the current turn's cached events on it.
//
// Bytes: 16 path indexes (number 1's tokens 1 to 4, then number 2's ...), each 0 to 41, then
// `PreviousTurnIndex` and `NextTurnIndex` as they stood before the turn began (0 to 4, 1 to 4).
#include <array>
#include <cstdint>
#include <optional>

#include "online/turn_payloads.h"

namespace pondra {

class OnlineGamePlay;

struct BoardSnapshot {
  static constexpr const char* PropKey = "Board";
  static constexpr std::size_t kBytes = 18;

  std::array<std::array<std::uint8_t, 4>, 4> tokens{};  // [number - 1][token number - 1]
  std::uint8_t previousTurnIndex = 0;
  std::uint8_t nextTurnIndex = 1;

  MoveBytes Serialize() const;
  // Nothing for a short array or a value out of range.
  static std::optional<BoardSnapshot> Desserialize(const MoveBytes& data);
  // The board of `game` on the phone numbered `localNumber`.
  static BoardSnapshot Of(OnlineGamePlay& game, int localNumber);
};

}  // namespace pondra
