#pragma once

#include <array>
#include <vector>

namespace pondra {

class Node;

// A match engine's four token lists, seat 1 first (each in "Token_1" to "Token_4" order).
using SeatTokenLists = std::array<const std::vector<Node*>*, 4>;

// Appends to `out` the tokens that share the square of `token` (seat `seat`, path index
// `index`), itself excluded: first its own seat's tokens with the same index, then, for a token
// on the ring (index 36 or below), the other seats' ring tokens on the same square, the seats
// searched in the fixed order of the seat. Both match engines search their lists with this.
void AppendTokensOnSameSquare(const SeatTokenLists& lists, const Node& token, int seat, int index, std::vector<Node*>& out);

// The sideways offsets of `count` tokens laid out on one square (2 to 5); nullptr otherwise.
const float* StackOffsets(std::size_t count);

}  // namespace pondra
