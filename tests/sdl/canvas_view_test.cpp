#include <gtest/gtest.h>

#include "platform/sdl/canvas_view.h"

namespace pondra {
namespace {

TEST(CanvasView, FollowsTheScreensShapeWithBarsOnlyOnShapesWithoutALayout) {
  struct Case {
    int w, h;
    float scale;
    int x, y, width, height;
  };
  const Case cases[] = {
      {720, 1280, 1, 0, 0, 720, 1280},             // exactly the canvas
      {1440, 2560, 2, 0, 0, 1440, 2560},           // a HiDPI screen: twice the pixels, same layout
      {1000, 1280, 1, 140, 0, 720, 1280},          // a portrait tablet, wider than 9:16: bars left and right
      {720, 1600, 1, 0, 0, 720, 1600},             // a 20:9 phone: the canvas lengthens to it
      {824, 1830, 824 / 720.0f, 0, 0, 824, 1830},  // a 412 x 915 phone at two pixels a point
      {540, 1260, 0.75f, 0, 0, 540, 1260},         // 21:9
      {720, 2000, 1, 0, 120, 720, 1760},           // taller than 22:9: bars above and below
      {540, 960, 0.75f, 0, 0, 540, 960},
      {1280, 720, 0.5625f, 0, 0, 1280, 720},  // a landscape window: the canvas widens to it
      {1300, 1280, 1, 0, 0, 1300, 1280},      // wider than tall by a little: widened too
  };
  for (const Case& c : cases) {
    CanvasView v = CanvasView::Fit(c.w, c.h);
    EXPECT_FLOAT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_EQ(v.x, c.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.height) << c.w << "x" << c.h;
    EXPECT_NEAR(v.unitsWide, c.width / c.scale, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(v.unitsTall, c.height / c.scale, 0.6) << c.w << "x" << c.h;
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
      {1000, 1280, 500, 640, {0, 0}, true},     // the window's centre is the canvas origin
      {1000, 1280, 140, 0, {-360, 640}, true},  // top-left corner of the canvas (y grows upward)
      {1000, 1280, 859.5f, 1279.5f, {359.5f, -639.5f}, true},
      {1000, 1280, 70, 640, {-430, 0}, false},    // on the left bar
      {1000, 1280, 900, 100, {400, 540}, false},  // on the right bar
      {360, 800, 180, 400, {0, 0}, true},         // half scale, a 20:9 canvas of 720 x 1600 units
      {360, 800, 0, 0, {-360, 800}, true},
      {360, 1000, 0, 60, {-360, 880}, true},      // taller than 22:9: bars above and below
      {360, 1000, 90, 40, {-180, 920}, false},    // on the top bar
      {360, 1000, 270, 960, {180, -920}, false},  // on the bottom bar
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
