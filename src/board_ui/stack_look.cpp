#include "board_ui/stack_look.h"

#include <algorithm>
#include <cmath>

#include "match/game_board_point.h"
#include "match/stack_layout.h"

namespace pondra {

namespace {
constexpr float kTokenHalf = 17;                                 // a token is 34 units across
constexpr float kRoom = GameBoardPoint::kStep / 2 - 0.5f;        // half a square, less a hair of margin
constexpr float kScales[] = {1, 1, 0.85f, 0.74f, 0.68f, 0.62f};  // by the number of tokens
}  // namespace

std::optional<StackLook> StackedLook(std::size_t count, float ruleOffset) {
  const float* offsets = StackOffsets(count);
  if (!offsets) return std::nullopt;
  const float first = offsets[0], last = offsets[count - 1];
  const float middle = (first + last) / 2, spread = (last - first) / 2;
  StackLook look;
  look.scale = kScales[count];
  const float narrow = std::min(1.0f, (kRoom - kTokenHalf * look.scale) / spread);
  look.x = (ruleOffset - middle) * narrow;
  return look;
}

}  // namespace pondra
