/*
 * Compares two sets of ambient looks and collects the rectangles to repaint. ChangedDecoration
 * picks the areas and AddArea keeps the list free of overlaps.
 */
#include "platform/sdl/decoration_areas.h"

namespace pondra {

namespace {
void AddArea(std::vector<SDL_Rect>& areas, const SDL_Rect& r) {
  if (r.w <= 0 || r.h <= 0) return;
  SDL_Rect grown = r;
  // Merging may make a new overlap with an area already kept, so go round until none is left.
  for (bool merged = true; merged;) {
    merged = false;
    for (auto it = areas.begin(); it != areas.end(); ++it)
      if (SDL_HasIntersection(&*it, &grown)) {
        SDL_Rect both;
        SDL_UnionRect(&*it, &grown, &both);
        grown = both;
        // The erase invalidates the iterator, so the scan stops and starts again with the grown
        // area.
        areas.erase(it);
        merged = true;
        break;
      }
  }
  areas.push_back(grown);
}

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
}  // namespace

std::vector<SDL_Rect> ChangedDecoration(const AmbientLooks& before, const AmbientLooks& now) {
  std::vector<SDL_Rect> areas;
  for (const auto& [node, look] : now) {
    auto was = before.find(node);
    if (was == before.end()) {
      AddArea(areas, look.bounds);
    } else if (was->second.look != look.look || !SameRect(was->second.bounds, look.bounds)) {
      // The old place must be repainted too, or the node's former picture would stay there.
      AddArea(areas, was->second.bounds);
      AddArea(areas, look.bounds);
    }
  }
  // Nodes that are gone leave only their old area to repaint.
  for (const auto& [node, look] : before)
    if (!now.count(node)) AddArea(areas, look.bounds);
  return areas;
}

}  // namespace pondra
