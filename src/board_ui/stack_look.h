#pragma once

#include <cstddef>
#include <optional>

namespace pondra {

// How a stack of tokens on one square is drawn. The stacking spreads two to five tokens sideways
// by fixed offsets (up to 16 units from the square's point, with tokens 34 units wide on squares
// of 39), which would reach onto the next square or the board's frame; drawn, the spread is
// centred on the square and narrowed, and the tokens drawn smaller, so that the whole stack stays
// inside its square. Looks only: the rules' positions and layers are untouched.
struct StackLook {
  float x = 0;      // drawn offset from the square's point, in board units
  float scale = 1;  // drawn size of each token of the stack
};

// The look of a token that the stacking placed `ruleOffset` units right of its square's point
// on a square of `count` tokens; none for a square the stacking does not lay out (1, 6 or more).
std::optional<StackLook> StackedLook(std::size_t count, float ruleOffset);

}  // namespace pondra
