#pragma once

namespace pondra {
class Node;
// Calls the mode set-up of the board's match controller: LocalTwoPlayer ... AndroidFourPlayer.
void StartModeSetUp(Node& board, int players, bool computer);
}  // namespace pondra
