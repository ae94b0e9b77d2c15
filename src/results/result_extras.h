#pragma once

#include <string>

namespace pondra {

class Node;

// The row under a result screen's card: "Play again" (offline matches: the same seats and
// names again), "Dice stats" and "Save replay". Home and the back key keep their behaviour.
void AddResultExtras(Node& window, bool online);

// Writes the log of the match just played (with its final board) as the first free
// "replays/match-N.json" of the data folder, tells the player where in a toast, and returns the
// file (empty when it could not be written).
std::string SaveLastMatchLog();

}  // namespace pondra
