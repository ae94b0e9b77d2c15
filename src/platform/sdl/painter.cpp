#include "platform/sdl/painter.h"

namespace pondra {

namespace {
constexpr float kPi = 3.14159265358979f;
float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
Vec2 Sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
float Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

void Bounds(const std::vector<Vec2>& points, float pad, Vec2& lo, Vec2& hi) {
  lo = {1e9f, 1e9f};
  hi = {-1e9f, -1e9f};
  for (auto& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  lo = {lo.x - pad, lo.y - pad};
  hi = {hi.x + pad, hi.y + pad};
}

// The bytes are promoted to int before subtracting, so a falling channel works too: 200 to 100 at
// t = 0.25 gives 175.
std::uint8_t Mix(std::uint8_t a, std::uint8_t b, float t) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * t)); }
}  // namespace

Color Paint::At(float y) const {
  // Equal heights, as in a solid paint, must return here, or the next line would divide by zero.
  if (top == bottom || yTop == yBottom) return top;
  // Heights beyond either end keep that end's colour. With yTop = 10 and yBottom = -10, y = 5
  // gives t = 0.25.
  float t = std::clamp((yTop - y) / (yTop - yBottom), 0.0f, 1.0f);
  return {Mix(top.r, bottom.r, t), Mix(top.g, bottom.g, t), Mix(top.b, bottom.b, t), Mix(top.a, bottom.a, t)};
}

float SdCircle(Vec2 p, Vec2 centre, float radius) { return Length(Sub(p, centre)) - radius; }

float SdRoundBox(Vec2 p, Vec2 centre, Vec2 half, float radius, float rotationDeg) {
  Vec2 d = Sub(p, centre);
  if (rotationDeg != 0) {
    // Turning the point backwards lets the rest treat the box as upright.
    float r = -rotationDeg * kPi / 180;
    d = {d.x * std::cos(r) - d.y * std::sin(r), d.x * std::sin(r) + d.y * std::cos(r)};
  }
  // A radius over the shorter half side would break the corner arcs: half {10, 4} with radius 6 is
  // drawn with 4, giving round ends.
  radius = std::min({radius, half.x, half.y});
  Vec2 q{std::abs(d.x) - half.x + radius, std::abs(d.y) - half.y + radius};
  Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
  // The first term counts outside the box, the second inside. For half {10, 4} and radius 1, a
  // point 12 to the right gives 3 + 0 - 1 = 2, and the centre gives 0 - 3 - 1 = -4.
  return Length(outside) + std::min(std::max(q.x, q.y), 0.0f) - radius;
}

float SdSegment(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 pa = Sub(p, a), ba = Sub(b, a);
  float len2 = Dot(ba, ba);
  // When both ends coincide, h = 0 measures to that single point, so a line of no length becomes a
  // dot.
  float h = len2 > 0 ? std::clamp(Dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
  return Length({pa.x - ba.x * h, pa.y - ba.y * h});
}

float SdPolygon(Vec2 p, const std::vector<Vec2>& v) {
  if (v.size() < 3) return 1e9f;
  float d = Dot(Sub(p, v[0]), Sub(p, v[0]));
  float s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    Vec2 e = Sub(v[j], v[i]);
    Vec2 w = Sub(p, v[i]);
    float h = std::clamp(Dot(w, e) / Dot(e, e), 0.0f, 1.0f);
    Vec2 b{w.x - e.x * h, w.y - e.y * h};
    d = std::min(d, Dot(b, b));
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

std::vector<Vec2> StarPoints(Vec2 centre, float outer, float inner, int tips, float rotationDeg) {
  std::vector<Vec2> points;
  for (int i = 0; i < tips * 2; ++i) {
    // The first tip points straight up and the rest follow anticlockwise; five tips make ten
    // points, 36 degrees apart.
    float a = (90 + rotationDeg) * kPi / 180 + i * kPi / tips;
    float r = i % 2 == 0 ? outer : inner;
    points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  return points;
}

float SdSector(Vec2 p, Vec2 centre, float radius, float fromDeg, float toDeg) {
  Vec2 d = Sub(p, centre);
  float a0 = fromDeg * kPi / 180, a1 = toDeg * kPi / 180;
  // Outside distance to each edge line: the slice lies left of the first, right of the second.
  float edge0 = -(std::cos(a0) * d.y - std::sin(a0) * d.x);
  float edge1 = std::cos(a1) * d.y - std::sin(a1) * d.x;
  // The largest of the three distances keeps only what lies inside all of them. From 0 to 90
  // degrees with radius 5, the offset (1, 1) gives max(-3.59, -1, -1) = -1, inside.
  return std::max(Length(d) - radius, std::max(edge0, edge1));
}

Painter::Painter(PixelImage& image, float unit)
    : image_(image), unit_(unit), cx_(image.Width() / 2.0f), cy_(image.Height() / 2.0f) {}

Vec2 Painter::HalfExtent() const { return {cx_ / unit_, cy_ / unit_}; }

void Painter::Circle(Vec2 c, float r, const Paint& paint) {
  Fill(
      {c.x - r, c.y - r}, {c.x + r, c.y + r}, [&](Vec2 p) { return SdCircle(p, c, r); }, paint);
}

void Painter::Ring(Vec2 c, float r, float width, const Paint& paint) {
  float outer = r + width / 2;
  Fill(
      {c.x - outer, c.y - outer}, {c.x + outer, c.y + outer}, [&](Vec2 p) { return std::abs(SdCircle(p, c, r)) - width / 2; },
      paint);
}

void Painter::RoundRect(Vec2 c, Vec2 half, float radius, const Paint& paint, float rotationDeg) {
  float reach = rotationDeg == 0 ? 0 : std::max(half.x, half.y) * 0.42f;
  Fill(
      {c.x - half.x - reach, c.y - half.y - reach}, {c.x + half.x + reach, c.y + half.y + reach},
      [&](Vec2 p) { return SdRoundBox(p, c, half, radius, rotationDeg); }, paint);
}

void Painter::RoundRectOutline(Vec2 c, Vec2 half, float radius, float width, const Paint& paint, float rotationDeg) {
  float reach = width + (rotationDeg == 0 ? 0 : std::max(half.x, half.y) * 0.42f);
  Fill(
      {c.x - half.x - reach, c.y - half.y - reach}, {c.x + half.x + reach, c.y + half.y + reach},
      [&](Vec2 p) { return std::abs(SdRoundBox(p, c, half, radius, rotationDeg)) - width / 2; }, paint);
}

void Painter::Line(Vec2 a, Vec2 b, float width, const Paint& paint) {
  float w = width / 2;
  Fill(
      {std::min(a.x, b.x) - w, std::min(a.y, b.y) - w}, {std::max(a.x, b.x) + w, std::max(a.y, b.y) + w},
      [&](Vec2 p) { return SdSegment(p, a, b) - w; }, paint);
}

void Painter::Polygon(const std::vector<Vec2>& points, const Paint& paint) {
  Vec2 lo, hi;
  Bounds(points, 0, lo, hi);
  Fill(
      lo, hi, [&](Vec2 p) { return SdPolygon(p, points); }, paint);
}

void Painter::Sector(Vec2 c, float r, float fromDeg, float toDeg, const Paint& paint) {
  std::vector<Vec2> corners{c};
  for (int i = 0; i <= 8; ++i) {
    float a = (fromDeg + (toDeg - fromDeg) * i / 8) * kPi / 180;
    // Points just outside the arc, so the box holds all of it.
    corners.push_back({c.x + r * 1.1f * std::cos(a), c.y + r * 1.1f * std::sin(a)});
  }
  Vec2 lo, hi;
  Bounds(corners, 0, lo, hi);
  Fill(
      lo, hi, [&](Vec2 p) { return SdSector(p, c, r, fromDeg, toDeg); }, paint);
}

void Painter::PolygonOutline(const std::vector<Vec2>& points, float width, const Paint& paint) {
  Vec2 lo, hi;
  Bounds(points, width, lo, hi);
  Fill(
      lo, hi, [&](Vec2 p) { return std::abs(SdPolygon(p, points)) - width / 2; }, paint);
}

void Painter::Stamp(const AlphaMask& mask, Vec2 c, Color color) {
  // The corner is rounded to a whole pixel so that mask pixels map one to one onto picture pixels,
  // without resampling.
  int left = static_cast<int>(std::lround(ToPxX(c.x) - mask.width / 2.0f));
  int top = static_cast<int>(std::lround(ToPxY(c.y) - mask.height / 2.0f));
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) {
      std::uint8_t a = mask.alpha[static_cast<std::size_t>(y) * mask.width + x];
      if (a) image_.Blend(left + x, top + y, color, a / 255.0f);
    }
}

}  // namespace pondra
