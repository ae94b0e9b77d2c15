#pragma once

#include "platform/core/math_types.h"

namespace pondra {

// How the portrait reference canvas (720 x 1280 units, origin at the centre, y up) sits in the
// window: scaled to fit, centred, with bars on the two sides that are too long. A window wider
// than tall keeps the canvas 1280 units tall and widens it to the whole window, so a screen that
// asks the canvas size (`PlatformServices::CanvasSize`) can lay itself out sideways.
struct CanvasView {
  static constexpr float kWidth = 720;
  static constexpr float kHeight = 1280;
  float unitsWide = kWidth;  // the canvas width in canvas units: 720, or more in a wide window

  int outputWidth = 0;   // the window's drawable size in pixels (larger than its size in
  int outputHeight = 0;  // points on a HiDPI screen)
  float scale = 1;       // pixels per canvas unit
  int x = 0, y = 0;      // the canvas rectangle inside the window, in pixels
  int width = 0, height = 0;

  static CanvasView Fit(int outputWidth, int outputHeight);

  // A window pixel to a canvas point; `inside` tells whether it falls on the canvas (not a bar).
  Vec2 PixelToCanvas(float px, float py, bool* inside = nullptr) const;
  // A canvas point to a pixel of the canvas picture (origin at its top-left, y down).
  Vec2 CanvasToPicture(Vec2 p) const { return {(p.x + unitsWide / 2) * scale, (kHeight / 2 - p.y) * scale}; }
};

}  // namespace pondra
