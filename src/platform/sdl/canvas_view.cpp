#include "platform/sdl/canvas_view.h"

#include <algorithm>
#include <cmath>

namespace pondra {

CanvasView CanvasView::Fit(int outputWidth, int outputHeight) {
  CanvasView v;
  v.outputWidth = std::max(outputWidth, 1);
  v.outputHeight = std::max(outputHeight, 1);
  v.scale = std::min(v.outputWidth / kWidth, v.outputHeight / kHeight);
  if (v.outputWidth > v.outputHeight) {
    v.scale = v.outputHeight / kHeight;
    v.unitsWide = v.outputWidth / v.scale;
  } else if (v.outputHeight * kWidth > v.outputWidth * kHeight) {
    v.scale = v.outputWidth / kWidth;
    v.unitsTall = std::min(v.outputHeight / v.scale, kTallest);
  }
  v.width = std::max(1, static_cast<int>(std::lround(v.unitsWide * v.scale)));
  v.height = std::max(1, static_cast<int>(std::lround(v.unitsTall * v.scale)));
  v.width = std::min(v.width, v.outputWidth);
  v.height = std::min(v.height, v.outputHeight);
  v.x = (v.outputWidth - v.width) / 2;
  v.y = (v.outputHeight - v.height) / 2;
  return v;
}

Vec2 CanvasView::PixelToCanvas(float px, float py, bool* inside) const {
  Vec2 p{(px - x) / scale - unitsWide / 2, unitsTall / 2 - (py - y) / scale};
  if (inside) *inside = px >= x && px < x + width && py >= y && py < y + height;
  return p;
}

}  // namespace pondra
