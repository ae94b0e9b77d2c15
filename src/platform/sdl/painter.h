#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/math_types.h"
#include "platform/sdl/pixel_image.h"

namespace pondra {

// A fill: one colour, or a vertical gradient from `top` at y = yTop to `bottom` at y = yBottom.
struct Paint {
  Color top;
  Color bottom;
  float yTop = 0;
  float yBottom = 0;
  static Paint Solid(Color c) { return {c, c, 0, 0}; }
  static Paint Vertical(Color top, Color bottom, float yTop, float yBottom) { return {top, bottom, yTop, yBottom}; }
  Color At(float y) const;
};

// Distances from a point to simple shapes (negative inside), in design units.
float SdCircle(Vec2 p, Vec2 centre, float radius);
float SdRoundBox(Vec2 p, Vec2 centre, Vec2 half, float radius, float rotationDeg = 0);
float SdSegment(Vec2 p, Vec2 a, Vec2 b);
float SdPolygon(Vec2 p, const std::vector<Vec2>& points);
std::vector<Vec2> StarPoints(Vec2 centre, float outer, float inner, int tips, float rotationDeg = 0);
// A pie slice from `fromDeg` to `toDeg` (anticlockwise from the +x axis, less than 180 apart).
float SdSector(Vec2 p, Vec2 centre, float radius, float fromDeg, float toDeg);

// Paints anti-aliased shapes into a picture. Shapes are given in design units: origin at the
// picture's centre, y up, `unit` pixels per design unit. Every edge gets its exact pixel
// coverage from the shape's distance function, so pictures stay smooth at any size.
class Painter {
 public:
  Painter(PixelImage& image, float unit);

  float Unit() const { return unit_; }
  // Half the picture's size in design units.
  Vec2 HalfExtent() const;

  // The shape whose distance function is `sd`, within the design-unit box [lo, hi].
  template <class Sd>
  void Fill(Vec2 lo, Vec2 hi, Sd sd, const Paint& paint) {
    int x0 = std::max(0, static_cast<int>(std::floor(ToPxX(lo.x) - 1)));
    int x1 = std::min(image_.Width() - 1, static_cast<int>(std::ceil(ToPxX(hi.x) + 1)));
    int y0 = std::max(0, static_cast<int>(std::floor(ToPxY(hi.y) - 1)));
    int y1 = std::min(image_.Height() - 1, static_cast<int>(std::ceil(ToPxY(lo.y) + 1)));
    for (int py = y0; py <= y1; ++py) {
      float y = (cy_ - (py + 0.5f)) / unit_;
      Color c = paint.At(y);
      for (int px = x0; px <= x1; ++px) {
        Vec2 p{(px + 0.5f - cx_) / unit_, y};
        float coverage = 0.5f - sd(p) * unit_;
        if (coverage > 0) image_.Blend(px, py, c, coverage);
      }
    }
  }

  void Circle(Vec2 c, float r, const Paint& paint);
  void Ring(Vec2 c, float r, float width, const Paint& paint);
  void RoundRect(Vec2 c, Vec2 half, float radius, const Paint& paint, float rotationDeg = 0);
  void RoundRectOutline(Vec2 c, Vec2 half, float radius, float width, const Paint& paint, float rotationDeg = 0);
  void Line(Vec2 a, Vec2 b, float width, const Paint& paint);
  void Polygon(const std::vector<Vec2>& points, const Paint& paint);
  void Sector(Vec2 c, float r, float fromDeg, float toDeg, const Paint& paint);
  void PolygonOutline(const std::vector<Vec2>& points, float width, const Paint& paint);
  // A coverage mask (such as rendered text) in `color`, centred on `c`.
  void Stamp(const AlphaMask& mask, Vec2 c, Color color);

 private:
  float ToPxX(float x) const { return cx_ + x * unit_; }
  float ToPxY(float y) const { return cy_ - y * unit_; }

  PixelImage& image_;
  float unit_;
  float cx_;
  float cy_;
};

}  // namespace pondra
