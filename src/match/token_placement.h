#pragma once

#include <vector>

#include "match/stack_layout.h"

namespace pondra {

class GameBoardPoint;
class Node;
class World;

// Where a board's tokens stand and how they are drawn, whoever plays the seats: the return of a
// captured token to its yard, the tokens that share a square, and the drawing layers that stack
// them there. Every match engine places its tokens with these.

// Back to its yard spot in a 0.4 s tween; its index is 0 at once.
void ReturnTokenToYard(World& world, const GameBoardPoint& board, Node& token);

// The tokens on the square of `token` (its seat's `lists` entry first, see
// AppendTokensOnSameSquare) into `out`, cleared first; with `adjust` the list holds `token`
// itself last, or is empty when it stands alone.
void ListTokensOnSameSquare(const SeatTokenLists& lists, Node& token, bool adjust, std::vector<Node*>& out);

// Back onto the plain point of its square (a token on the path only).
void PlaceTokenOnSquarePoint(World& world, const GameBoardPoint& board, Node& token);

// The drawing layer of a token on a shared square; without `always` only a layer it has already
// is changed.
void SetTokenLayer(Node& token, int layer, bool always);
void ClearTokenLayer(Node& token);

}  // namespace pondra
