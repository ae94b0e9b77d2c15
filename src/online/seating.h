#pragma once
// Seating an online match: where the room's members sit on this phone's board and whose turn a
// turn number is. Every member numbers itself 1 to 4 in the room ("PlayerNumber"); each phone
// shows its own number at seat 1 and the others turned round the board from there. The seat
// arrangement itself (numbering, waiting for the numbers, departures before the start) is
// StartOnlineGame's, in seating.cpp with these rules.
#include <cstdint>
#include <optional>

#include "match/player.h"

namespace pondra {

// The seat of room-wide number `number` (1 to 4) on the phone numbered `local`.
Player SeatOfNumber(int number, int local);

// Who rolls in a two-player room at `turn`: the member numbered 1 rolls the odd turns, the
// other one the even turns. On the phone numbered `localId` (1 or 2) the own seat is 1 and the
// opponent's 3. `ownerLeft` is set when the member whose turn it is has left (number 1 by
// `number1Left`, the other by `number3Left`): nobody rolls then and the match ends.
struct TwoPlayerTurn {
  std::optional<Player> seat;  // empty: nobody rolls (the owner left, or `localId` is not 1 or 2)
  bool ownerLeft = false;
};
TwoPlayerTurn TwoPlayerTurnOwner(std::int32_t turn, int localId, bool number1Left, bool number3Left);

}  // namespace pondra
