#include "match/stack_layout.h"

#include "match/game_board_point.h"
#include "match/get_current_index.h"
#include "platform/core/node.h"

namespace pondra {

namespace {
// The other seats searched for a token of each seat.
constexpr int kSearchOrder[4][3] = {{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {1, 2, 0}};

constexpr float kTwo[] = {0, 8};
constexpr float kThree[] = {-1, 6, 13};
constexpr float kFour[] = {-8, -1, 6, 13};
constexpr float kFive[] = {-8, -2, 4, 10, 16};
}  // namespace

void AppendTokensOnSameSquare(const SeatTokenLists& lists, const Node& token, int seat, int index, std::vector<Node*>& out) {
  if (seat < 0 || seat > 3) return;
  if (auto* own = lists[static_cast<std::size_t>(seat)])
    for (Node* t : *own)
      if (t != &token && KookariIndex(t) == index && t->Name() != token.Name()) out.push_back(t);
  if (index > GameBoardPoint::kTurnInIndex) return;  // the home columns and the centre are never shared
  for (int other : kSearchOrder[seat]) {
    auto* list = lists[static_cast<std::size_t>(other)];
    if (!list) continue;
    int d = ((other - seat) % 4 + 4) % 4;
    for (Node* t : *list) {
      int j = KookariIndex(t);
      if (!GameBoardPoint::IsOnRing(j)) continue;
      // Same ring square: i = j + 10 d (mod 40).
      if ((j + GameBoardPoint::kSeatSpacing * d - index) % GameBoardPoint::kRingSquares == 0) out.push_back(t);
    }
  }
}

const float* StackOffsets(std::size_t count) {
  switch (count) {
    case 2: return kTwo;
    case 3: return kThree;
    case 4: return kFour;
    case 5: return kFive;
    default: return nullptr;
  }
}

}  // namespace pondra
