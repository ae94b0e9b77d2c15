#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

namespace pondra {

class Node;

// How one node marked `ambient` was drawn: a hash of its place, turn, scale and colour, and the
// canvas picture pixels it covered.
struct AmbientLook {
  std::uint64_t look = 0;
  SDL_Rect bounds{0, 0, 0, 0};
};
using AmbientLooks = std::map<const Node*, AmbientLook>;

// The canvas pixels to draw again when only decoration changed from `before` to `now`: where each
// node that changed was and is now, overlapping areas merged into one. A node that did not change
// (the die of a seat not on turn) costs nothing, however far it stands from the ones that move.
std::vector<SDL_Rect> ChangedDecoration(const AmbientLooks& before, const AmbientLooks& now);

}  // namespace pondra
