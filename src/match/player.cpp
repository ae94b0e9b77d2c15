/*
 * Converts seats and tokens to and from their text names and steps the turn order. The name
 * lookups return references to strings kept here, the empty one for a value outside the seats.
 */
#include "match/player.h"

#include <array>

namespace pondra {

namespace {
const std::array<std::string, kSeatCount> kTags{"Player1", "Player2", "Player3", "Player4"};
const std::array<std::string, kSeatCount> kColours{"Red", "Yellow", "Blue", "Green"};
const std::string kNone;
}  // namespace

const std::string& PlayerTag(Player p) { return IsSeat(p) ? kTags[static_cast<std::size_t>(SeatNumber(p))] : kNone; }

std::optional<Player> PlayerFromTag(const std::string& tag) {
  // "Player1" to "Player4"; read often, so by its last character rather than four comparisons.
  if (tag.size() != 7 || tag.compare(0, 6, "Player") != 0) return std::nullopt;
  char c = tag[6];
  if (c < '1' || c > '4') return std::nullopt;
  // "Player3" gives '3' - '1' = 2, which is Player::Player3.
  return static_cast<Player>(c - '1');
}

const std::string& ColourName(Player p) { return IsSeat(p) ? kColours[static_cast<std::size_t>(SeatNumber(p))] : kNone; }

int TokenNumber(const std::string& name) {
  // The length test also keeps the read of name[6] on a real character.
  if (name.size() != 7 || name.compare(0, 6, "Token_") != 0) return 0;
  char c = name[6];
  return c >= '1' && c <= '4' ? c - '0' : 0;
}

// The remainder wraps the last seat: (3 + 1) % 4 = 0, Player1.
Player NextSeat(Player p) { return static_cast<Player>((SeatNumber(p) + 1) % kSeatCount); }

}  // namespace pondra
