#pragma once

#include <optional>
#include <string>

namespace pondra {

// The four seats. Red sits bottom left, Yellow bottom right, Blue top right, Green top left;
// play runs anticlockwise.
enum class Player : int { Player1 = 0, Player2 = 1, Player3 = 2, Player4 = 3 };

inline constexpr int kSeatCount = 4;
inline constexpr int kTokensPerSeat = 4;

inline int SeatNumber(Player p) { return static_cast<int>(p); }
inline bool IsSeat(Player p) { return SeatNumber(p) >= 0 && SeatNumber(p) < kSeatCount; }

// "Player1" to "Player4": the seat's token tag; empty for a value outside the four seats.
const std::string& PlayerTag(Player p);
std::optional<Player> PlayerFromTag(const std::string& tag);
// "Red", "Yellow", "Blue", "Green".
const std::string& ColourName(Player p);
// 1 to 4 for "Token_1" to "Token_4", 0 for any other name.
int TokenNumber(const std::string& name);
// The seat after `p` in turn order (Player4 is followed by Player1).
Player NextSeat(Player p);

}  // namespace pondra
