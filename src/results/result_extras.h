#pragma once

namespace pondra {

class Node;

// The row under a result screen's card: "Play again" (offline matches: the same seats and
// names again). Home and the back key keep their behaviour.
void AddResultExtras(Node& window, bool online);

}  // namespace pondra
