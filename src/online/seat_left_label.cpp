#include "online/seat_left_label.h"

#include "online/online_timer.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

void MarkSeatLeft(Node& board, Player seat) {
  if (!IsSeat(seat)) return;
  // Through the panels when they are there, so a record arriving later does not cover the mark.
  if (OnlineTimer* panels = OnlineTimer::Instance()) {
    panels->SetSeatMark(seat, "Left");
    return;
  }
  Node* label = board.Find("Content/PlayerNamePanel/" + PlayerTag(seat) + "/Text");
  if (!label || !label->text) {
    LogWarning("the board has no name label for " + PlayerTag(seat));
    return;
  }
  label->text->text = "Left";
}

}  // namespace pondra
