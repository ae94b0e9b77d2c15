#pragma once

#include <string>

namespace pondra {

class Node;

// The row at the foot of a result screen's card: "Play again" (offline matches: the same seats
// and names again), "Dice stats" and "Save replay", the shown ones centred. Home and the back
// key keep their behaviour.
void AddResultExtras(Node& window, bool online);

// Lines up the active children of `row` side by side, centred on the row's middle.
void CentreShownButtons(Node& row);

// Writes the log of the match just played (with its final board) as the first free
// "replays/match-N.json" of the data folder, names the file in a toast (the whole path goes to
// the log), and returns the file (empty when it could not be written).
std::string SaveLastMatchLog();

}  // namespace pondra
