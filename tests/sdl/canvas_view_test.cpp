#include <gtest/gtest.h>

#include "platform/sdl/canvas_view.h"

namespace pondra {
namespace {

TEST(CanvasView, FitsThePortraitCanvasWithBarsOnTheLongSidesAndWidensItInAWideWindow) {
  struct Case {
    int w, h;
    float scale;
    int x, y, width, height;
  };
  const Case cases[] = {
      {720, 1280, 1, 0, 0, 720, 1280},       // exactly the canvas
      {1440, 2560, 2, 0, 0, 1440, 2560},     // a HiDPI screen: twice the pixels, same layout
      {1000, 1280, 1, 140, 0, 720, 1280},    // too wide: bars left and right
      {720, 1600, 1, 0, 160, 720, 1280},     // too tall: bars above and below
      {540, 960, 0.75f, 0, 0, 540, 960},
      {1280, 720, 0.5625f, 0, 0, 1280, 720},  // a landscape window: the canvas widens to it
      {1300, 1280, 1, 0, 0, 1300, 1280},  // wider than tall by a little: widened too
  };
  for (const Case& c : cases) {
    CanvasView v = CanvasView::Fit(c.w, c.h);
    EXPECT_FLOAT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(v.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.height) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(v.unitsWide, c.width / c.scale) << c.w << "x" << c.h;
  }
}

TEST(CanvasView, PixelsAndCanvasPointsMapBothWays) {
  struct Case {
    int w, h;
    float px, py;
    Vec2 canvas;
    bool inside;
  };
  const Case cases[] = {
      {1000, 1280, 500, 640, {0, 0}, true},  // the window's centre is the canvas origin
      {1000, 1280, 140, 0, {-360, 640}, true},  // top-left corner of the canvas (y grows upward)
      {1000, 1280, 859.5f, 1279.5f, {359.5f, -639.5f}, true},
      {1000, 1280, 70, 640, {-430, 0}, false},  // on the left bar
      {1000, 1280, 900, 100, {400, 540}, false},  // on the right bar
      {360, 800, 180, 400, {0, 0}, true},       // half scale, bars above and below
      {360, 800, 0, 80, {-360, 640}, true},
      {360, 800, 90, 40, {-180, 720}, false},   // on the top bar
      {360, 800, 270, 760, {180, -720}, false},  // on the bottom bar
  };
  for (const Case& c : cases) {
    CanvasView v = CanvasView::Fit(c.w, c.h);
    bool inside = !c.inside;
    Vec2 p = v.PixelToCanvas(c.px, c.py, &inside);
    Vec2 want = c.canvas;
    EXPECT_NEAR(p.x, want.x, 1e-3) << c.w << "x" << c.h << " at " << c.px << "," << c.py;
    EXPECT_NEAR(p.y, want.y, 1e-3) << c.w << "x" << c.h << " at " << c.px << "," << c.py;
    EXPECT_EQ(inside, c.inside) << c.w << "x" << c.h << " at " << c.px << "," << c.py;
    if (!c.inside) continue;
    Vec2 back = v.CanvasToPicture(p);
    EXPECT_NEAR(back.x + v.x, c.px, 1e-3);
    EXPECT_NEAR(back.y + v.y, c.py, 1e-3);
  }
}

}  // namespace
}  // namespace pondra
