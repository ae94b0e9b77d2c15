#pragma once

#include "platform/core/math_types.h"

namespace pondra {

// How the portrait reference canvas (720 x 1280 units, origin at the centre, y up) sits in the
// window. The canvas follows the screen's shape so that screens asking its size
// (`PlatformServices::CanvasSize`) can use all of it: a window wider than tall keeps the canvas
// 1280 units tall and widens it to the whole window; a portrait window taller than 9:16 (a phone
// of 18:9 to 21:9) keeps it 720 units wide and lengthens it, up to kTallest units. Other shapes
// (a portrait tablet, a taller strip) are fitted with bars on the two sides that are too long.
struct CanvasView {
  static constexpr float kWidth = 720;
  static constexpr float kHeight = 1280;
  static constexpr float kTallest = 720 * 22.0f / 9;  // a 22:9 phone: 21:9 with room for a notch
  float unitsWide = kWidth;                           // the canvas width in canvas units: 720, or more in a wide window
  float unitsTall = kHeight;                          // its height: 1280, or more in a tall portrait window

  int outputWidth = 0;   // the window's drawable size in pixels (larger than its size in
  int outputHeight = 0;  // points on a HiDPI screen)
  float scale = 1;       // pixels per canvas unit
  int x = 0, y = 0;      // the canvas rectangle inside the window, in pixels
  int width = 0, height = 0;

  static CanvasView Fit(int outputWidth, int outputHeight);

  // A window pixel to a canvas point; `inside` tells whether it falls on the canvas (not a bar).
  Vec2 PixelToCanvas(float px, float py, bool* inside = nullptr) const;
  // A canvas point to a pixel of the canvas picture (origin at its top-left, y down).
  Vec2 CanvasToPicture(Vec2 p) const { return {(p.x + unitsWide / 2) * scale, (unitsTall / 2 - p.y) * scale}; }
};

}  // namespace pondra
