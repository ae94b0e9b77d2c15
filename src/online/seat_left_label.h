#pragma once
// The panel of a seat whose player has left the online match: its name label reads "Left".
#include "match/player.h"

namespace pondra {

class Node;

// Sets the name label of `seat` ("Content/PlayerNamePanel/Player<k>/Text" of the board) to
// "Left"; a board without that label is left as it is.
void MarkSeatLeft(Node& board, Player seat);

}  // namespace pondra
