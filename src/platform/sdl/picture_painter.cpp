#include "platform/sdl/picture_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/sdl/painter.h"

namespace pondra {

namespace {

// Splits 0xRRGGBB by shifting and keeping the low 8 bits: 0xE53935 gives r = 0xE5, g = 0x39, b =
// 0x35. Alpha is separate, so bits above the low 24 are dropped.
constexpr Color Hex(std::uint32_t rgb, std::uint8_t a = 255) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), a};
}
Paint Solid(std::uint32_t rgb, std::uint8_t a = 255) { return Paint::Solid(Hex(rgb, a)); }

// The board uses `main` for home columns, `dark` for the lower end of gradients, `light` for yard
// spots and `pale` for the turn-in square. The index into kSeats is the seat number and must agree
// with SeatOfColour.
struct SeatPalette {
  Color main, dark, light, pale;
};
// Red, yellow, blue, green: strong enough to tell apart on a small screen, each with a dark
// edge colour and two light tints for the board.
const std::array<SeatPalette, 4> kSeats{{
    {Hex(0xE53935), Hex(0x9E1B1B), Hex(0xEF9A9A), Hex(0xFDECEC)},
    {Hex(0xFBC02D), Hex(0xA77A00), Hex(0xFFE082), Hex(0xFFF8E1)},
    {Hex(0x1E88E5), Hex(0x0D47A1), Hex(0x90CAF9), Hex(0xE8F2FD)},
    {Hex(0x43A047), Hex(0x1B5E20), Hex(0xA5D6A7), Hex(0xEAF6EA)},
}};

constexpr Color kInk = Hex(0x263238);
constexpr Color kWhite = Hex(0xFFFFFF);

// ------------------------------------------------------------------ the board

// Cell (i, j) of the 11 x 11 grid sits at (39 i, 39 j); the ring is its border.
void BoardCell(Painter& p, int i, int j, const Paint& paint) { p.RoundRect({39.0f * i, 39.0f * j}, {18.2f, 18.2f}, 3.5f, paint); }

void SafeStar(Painter& p, Vec2 c, Color color) { p.Polygon(StarPoints(c, 13, 5.6f, 5), Paint::Solid(color)); }

void PaintBoard(Painter& p) {
  // Frame and playing field.
  p.RoundRect({0, 0}, {235, 235}, 22, Paint::Vertical(Hex(0x3E4C5E), Hex(0x2B3645), 235, -235));
  p.RoundRect({0, 0}, {218, 218}, 10, Solid(0xC9BBA4));
  p.RoundRect({0, 0}, {176, 176}, 6, Solid(0xFBF6EC));

  // The ring: 40 squares; corners are the seats' start squares, side middles the turn-in squares.
  // Seats by quadrant: 0 red bottom left, 1 yellow bottom right, 2 blue top right, 3 green top left.
  const int cornerSeat[2][2] = {{0, 3}, {1, 2}};  // [i > 0][j > 0]
  for (int i = -5; i <= 5; ++i)
    for (int j = -5; j <= 5; ++j) {
      if (std::abs(i) != 5 && std::abs(j) != 5) continue;
      bool corner = std::abs(i) == 5 && std::abs(j) == 5;
      if (corner) {
        const auto& seat = kSeats[static_cast<std::size_t>(cornerSeat[i > 0][j > 0])];
        BoardCell(p, i, j, Paint::Vertical(seat.main, seat.dark, 39.0f * j + 18, 39.0f * j - 18));
      } else {
        BoardCell(p, i, j, Solid(0xFFFFFF));
      }
    }

  // Home columns, the centre, and each seat's turn-in square tinted in its colour.
  struct Column {
    int seat, di, dj;
  };
  const Column columns[] = {{0, -1, 0}, {1, 0, -1}, {2, 1, 0}, {3, 0, 1}};
  for (auto& c : columns) {
    const auto& seat = kSeats[static_cast<std::size_t>(c.seat)];
    for (int k = 1; k <= 4; ++k) BoardCell(p, c.di * k, c.dj * k, Paint::Solid(seat.main));
    BoardCell(p, c.di * 5, c.dj * 5, Paint::Solid(seat.pale));
    // An arrow on the turn-in square pointing into the home column.
    Vec2 centre{39.0f * 5 * c.di, 39.0f * 5 * c.dj};
    Vec2 in{-static_cast<float>(c.di), -static_cast<float>(c.dj)};
    Vec2 side{-in.y, in.x};
    Vec2 tip{centre.x + in.x * 17, centre.y + in.y * 17};
    Vec2 base{centre.x + in.x * 10, centre.y + in.y * 10};
    p.Polygon({tip, {base.x + side.x * 7, base.y + side.y * 7}, {base.x - side.x * 7, base.y - side.y * 7}},
              Paint::Solid(seat.main));
  }

  // The centre square: four triangles, each pointing from its column to the finish.
  const float h = 19;
  p.RoundRect({0, 0}, {h, h}, 3, Paint::Solid(kWhite));
  p.Polygon({{-h, -h}, {-h, h}, {0, 0}}, Paint::Solid(kSeats[0].main));
  p.Polygon({{-h, -h}, {h, -h}, {0, 0}}, Paint::Solid(kSeats[1].main));
  p.Polygon({{h, -h}, {h, h}, {0, 0}}, Paint::Solid(kSeats[2].main));
  p.Polygon({{-h, h}, {h, h}, {0, 0}}, Paint::Solid(kSeats[3].main));
  p.Circle({0, 0}, 6.5f, Paint::Solid(kWhite));

  // Safe squares: a star on every corner and every side middle.
  for (int i = -5; i <= 5; i += 5)
    for (int j = -5; j <= 5; j += 5) {
      if (i == 0 && j == 0) continue;
      if (std::abs(i) != 5 && std::abs(j) != 5) continue;
      bool corner = std::abs(i) == 5 && std::abs(j) == 5;
      Vec2 c{39.0f * i, 39.0f * j};
      if (corner) {
        SafeStar(p, c, kWhite);
      } else {
        // The star sits beside the arrow, toward the outer edge of the square.
        Vec2 out{i == 0 ? 0.0f : (i > 0 ? 1.0f : -1.0f), j == 0 ? 0.0f : (j > 0 ? 1.0f : -1.0f)};
        p.Polygon(StarPoints({c.x + out.x * 4, c.y + out.y * 4}, 9.5f, 4, 5), Solid(0x8D7B62));
      }
    }

  // Yards: a house in each inner quadrant, centred on its four spots (2 x 2, 50 apart, at +-117).
  const int yardSeat[2][2] = {{0, 3}, {1, 2}};
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      const auto& seat = kSeats[static_cast<std::size_t>(yardSeat[sx > 0][sy > 0])];
      Vec2 c{117.0f * sx, 117.0f * sy};
      p.RoundRect(c, {56, 56}, 14, Paint::Vertical(seat.main, seat.dark, c.y + 56, c.y - 56));
      p.RoundRect(c, {45, 45}, 10, Paint::Solid(kWhite));
      for (int dx : {-25, 25})
        for (int dy : {-25, 25}) {
          Vec2 spot{c.x + dx, c.y + dy};
          p.Circle(spot, 17, Paint::Solid(seat.light));
          p.Ring(spot, 15.5f, 3, Paint::Solid(seat.main));
        }
    }
}

// ------------------------------------------------------------------ tokens and dice

void PaintToken(Painter& p, int seat, int number, const GlyphMaker& glyphs) {
  // `seat` indexes the palette directly and must be 0 to 3; ParseToken ensures that for calls from
  // PaintPicture.
  const auto& c = kSeats[static_cast<std::size_t>(seat)];
  p.Circle({0.8f, -1.6f}, 16, Solid(0x000000, 70));
  p.Circle({0, 0}, 16, Paint::Solid(c.dark));
  p.Circle({0, 0}, 14, Paint::Vertical(c.light, c.main, 14, 2));
  p.Circle({0, 0}, 9.8f, Paint::Solid(kWhite));
  // An empty GlyphMaker is allowed: the token is then painted without its number.
  if (glyphs) {
    // The digit is requested in pixels rather than scaled afterwards: at 2 pixels per unit, 12.5
    // units become 25 pixels. The lower bound of 1 keeps a tiny token from asking for a zero
    // height.
    AlphaMask digit = glyphs(std::to_string(number), std::max(1, static_cast<int>(std::lround(12.5f * p.Unit()))), true);
    p.Stamp(digit, {0, 0}, c.dark);
  }
}

// Draws the spots of one face around `c`. The layouts are in steps of 14 units times `scale`.
// `value` must be 1 to 6, as map::at throws for anything else.
void Pips(Painter& p, int value, Vec2 c, float rotationDeg, Color color, float scale) {
  static const std::map<int, std::vector<Vec2>> kPips = {
      {1, {{0, 0}}},
      {2, {{-1, 1}, {1, -1}}},
      {3, {{-1, 1}, {0, 0}, {1, -1}}},
      {4, {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}},
      {5, {{-1, 1}, {1, 1}, {0, 0}, {-1, -1}, {1, -1}}},
      {6, {{-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}}},
  };
  float r = rotationDeg * 3.14159265f / 180;
  for (Vec2 q : kPips.at(value)) {
    Vec2 o{q.x * 14 * scale, q.y * 14 * scale};
    // Circles have no rotation of their own, so each centre is turned counter-clockwise about `c`
    // to follow the tilted die. For face 2 at 90 degrees and scale 1, the spot at (-14, 14) moves
    // to (-14, -14).
    Vec2 at{c.x + o.x * std::cos(r) - o.y * std::sin(r), c.y + o.x * std::sin(r) + o.y * std::cos(r)};
    p.Circle(at, 5.2f * scale, Paint::Solid(color));
  }
}

void PaintDie(Painter& p, int value, float rotationDeg, float scale, std::uint8_t alpha) {
  Vec2 half{27 * scale, 27 * scale};
  p.RoundRect({1, -2}, half, 9 * scale, Solid(0x000000, static_cast<std::uint8_t>(60 * alpha / 255)), rotationDeg);
  p.RoundRect({0, 0}, half, 9 * scale, Paint::Solid(Hex(0x37474F, alpha)), rotationDeg);
  p.RoundRect({0, 0}, {half.x - 2, half.y - 2}, 7.5f * scale,
              Paint::Vertical(Hex(0xFFFFFF, alpha), Hex(0xE3E3E3, alpha), 27, -27), rotationDeg);
  Pips(p, value, {0, 0}, rotationDeg, Hex(0x212121, alpha), scale);
}

void PaintRollingDie(Painter& p, int frame) {
  // Each frame shows a different face at a different tilt, with a faint trail of the last one.
  static const int faces[6] = {3, 5, 2, 6, 1, 4};
  // Frames 0 to 5 tilt the die from -25 to 60 degrees in steps of 17.
  float angle = -25.0f + 17.0f * frame;
  // Adding 5 modulo 6 steps back one frame without going negative: frame 0 takes faces[5] = 4,
  // frame 1 takes faces[0] = 3. This ghost is drawn first so that the current die covers it.
  PaintDie(p, faces[(frame + 5) % 6], angle - 20, 0.86f, 70);
  // Drawn smaller than a resting die, because a tilted square reaches further along the axes and
  // the picture is 60 units wide in both cases.
  PaintDie(p, faces[frame % 6], angle, 0.9f, 255);
}

// ------------------------------------------------------------------ markers

void PaintTurnArrow(Painter& p) {
  // Points left, with its tip at x = -38. The corners run in order around the shape, and the
  // outline below reuses them, so a new corner must go in at its place along the edge.
  std::vector<Vec2> arrow{{-38, 0}, {-8, 22}, {-8, 10}, {36, 10}, {36, -10}, {-8, -10}, {-8, -22}};
  std::vector<Vec2> shadow;
  for (auto v : arrow) shadow.push_back({v.x + 1.5f, v.y - 2.5f});
  p.Polygon(shadow, Solid(0x000000, 70));
  p.Polygon(arrow, Paint::Vertical(Hex(0xFFE57F), Hex(0xFF8F00), 22, -22));
  p.PolygonOutline(arrow, 2.6f, Solid(0x6D4C00));
}

void PaintHintMarker(Painter& p) {
  // Points down: the tip is the corner at (0, -17), so the marker belongs above the thing it
  // marks.
  std::vector<Vec2> chevron{{-13, 17}, {13, 17}, {13, 3}, {0, -17}, {-13, 3}};
  p.Polygon(chevron, Paint::Vertical(Hex(0xFFFFFF), Hex(0xC8F7C5), 17, -17));
  p.PolygonOutline(chevron, 2.6f, Paint::Solid(kInk));
  p.Circle({0, 6}, 3.6f, Solid(0x2E7D32));
}

// ------------------------------------------------------------------ cards and buttons (stretch)

void PaintPanel(Painter& p, bool dark) {
  Vec2 e = p.HalfExtent();
  // The radius is capped by the half extents, so a very small panel does not ask for corners
  // larger than itself.
  float r = std::min({20.0f, e.x, e.y});
  // The insets leave room for the vertical offsets: the body, raised by 1, ends 3 units below the
  // picture's top, and the shadow, lowered by 2, ends 2 units above its bottom.
  Vec2 half{e.x - 3, e.y - 4};
  p.RoundRect({0, -2}, {half.x, half.y}, r, Solid(0x000000, dark ? 80 : 55));
  if (dark) {
    p.RoundRect({0, 1}, half, r, Paint::Vertical(Hex(0x2F3D45, 240), Hex(0x1D262C, 240), e.y, -e.y));
    p.RoundRectOutline({0, 1}, {half.x - 1, half.y - 1}, r, 2, Solid(0x5B7380));
  } else {
    p.RoundRect({0, 1}, half, r, Paint::Vertical(Hex(0xFFFFFF), Hex(0xF3EEE5), e.y, -e.y));
    p.RoundRectOutline({0, 1}, {half.x - 1, half.y - 1}, r, 2, Solid(0xD8CCB7));
  }
}

// Builds a raised key from two overlapping rectangles: the lip is drawn low, and the face over it
// sits higher, so a strip of lip shows along the bottom.
void PaintButton(Painter& p, Color top, Color bottom, Color lip, Color edge) {
  Vec2 e = p.HalfExtent();
  float r = std::min(16.0f, e.y * 0.6f);
  // Radius and lip shrink with the height. A button 80 units high gets radius 16 and lip 5; one 20
  // units high gets radius 6 and lip 1.5.
  float lipDepth = std::min(5.0f, e.y * 0.15f);
  Vec2 half{e.x - 1.5f, e.y - 1.5f - lipDepth / 2};
  p.RoundRect({0, -lipDepth / 2 - 0.5f}, {half.x, half.y + 0.5f}, r, Paint::Solid(lip));
  // For a height of 80, the lip spans y from -39.5 to 33.5 and the face from -33.5 to 38.5,
  // leaving 6 units of lip visible under the face.
  p.RoundRect({0, lipDepth / 2}, half, r, Paint::Vertical(top, bottom, e.y, -e.y));
  p.RoundRectOutline({0, lipDepth / 2}, {half.x - 0.8f, half.y - 0.8f}, r, 1.6f, Paint::Solid(edge));
  // A soft highlight along the top edge.
  p.RoundRect({0, lipDepth / 2 + half.y * 0.45f}, {half.x - r * 0.6f, half.y * 0.35f}, r * 0.5f, Paint::Solid(Hex(0xFFFFFF, 40)));
}

void PaintCount(Painter& p, bool selected) {
  Vec2 e = p.HalfExtent();
  float r = std::min({14.0f, e.x, e.y});
  Vec2 half{e.x - 2, e.y - 2};
  if (selected) {
    p.RoundRect({0, 0}, half, r, Paint::Vertical(Hex(0x66BB6A), Hex(0x2E7D32), e.y, -e.y));
    // The outline's rectangle is smaller by 1.5 units, half of the 3 unit stroke, and both states
    // share this geometry so that selecting does not change the shape's size.
    p.RoundRectOutline({0, 0}, {half.x - 1.5f, half.y - 1.5f}, r, 3, Solid(0x1B5E20));
  } else {
    p.RoundRect({0, 0}, half, r, Paint::Solid(kWhite));
    p.RoundRectOutline({0, 0}, {half.x - 1.5f, half.y - 1.5f}, r, 3, Solid(0xB0BEC5));
  }
}

void PaintCircle(Painter& p) {
  Vec2 e = p.HalfExtent();
  // Uses the smaller half extent, so a node that is not square still gets a round disc instead of
  // an ellipse.
  p.Circle({0, 0}, std::min(e.x, e.y), Paint::Solid(kWhite));
}

// ------------------------------------------------------------------ small pictures

void PaintClose(Painter& p) {
  p.Circle({0.6f, -1.5f}, 22, Solid(0x000000, 60));
  p.Circle({0, 0}, 22, Paint::Solid(kWhite));
  p.Circle({0, 0}, 19, Paint::Vertical(Hex(0xEF5350), Hex(0xC62828), 19, -19));
  // The two strokes mirror each other about the centre and come last, since the discs beneath
  // would cover them.
  p.Line({-7.5f, -7.5f}, {7.5f, 7.5f}, 5, Paint::Solid(kWhite));
  p.Line({-7.5f, 7.5f}, {7.5f, -7.5f}, 5, Paint::Solid(kWhite));
}

// The track of a switch; its knob is a picture of its own, so that it can slide.
void PaintSwitch(Painter& p, bool on) {
  // The corner radius equals the half height of 21, which turns the rectangle into a capsule.
  p.RoundRect({0, 0}, {44, 21}, 21, on ? Paint::Vertical(Hex(0x66BB6A), Hex(0x388E3C), 21, -21) : Solid(0xB0BEC5));
  p.RoundRectOutline({0, 0}, {43, 20}, 20, 2, on ? Solid(0x2E7D32) : Solid(0x90A4AE));
}

void PaintSwitchKnob(Painter& p) {
  p.Circle({0.5f, -1.5f}, 17, Solid(0x000000, 50));
  p.Circle({0, 0}, 17, Paint::Vertical(Hex(0xFFFFFF), Hex(0xECEFF1), 17, -17));
}

void PaintRing(Painter& p) {
  // The dark band is 3 units wider than the white one over it, so 1.5 units of dark show along
  // both the inner and the outer edge.
  p.Ring({0, 0}, 54, 12, Solid(0x000000, 90));
  p.Ring({0, 0}, 54, 9, Paint::Solid(kWhite));
}

void PaintTimeoutMarker(Painter& p) {
  p.Circle({0, 0}, 9, Paint::Solid(kInk));
  p.Circle({0, 0}, 7.2f, Paint::Solid(kWhite));
}

void PaintWheel(Painter& p) {
  static const std::uint32_t sectors[8] = {0xE53935, 0xFBC02D, 0x1E88E5, 0x43A047, 0xFB8C00, 0x8E24AA, 0x00ACC1, 0xD81B60};
  p.Circle({1.5f, -3}, 198, Solid(0x000000, 70));
  p.Circle({0, 0}, 198, Paint::Vertical(Hex(0x8D6E63), Hex(0x4E342E), 198, -198));
  // Sector k spans clockwise from 45 k degrees past the top.
  for (int k = 0; k < 8; ++k) {
    // Angles run counter-clockwise from the right, so going clockwise means subtracting: sector 0
    // covers 45 to 90 degrees and sector 7 covers -270 to -225. `from` stays below `to`
    // throughout.
    float from = 90 - 45.0f * (k + 1), to = 90 - 45.0f * k;
    Color main = Hex(sectors[k]);
    // Moves a channel three tenths of the way to 255, in whole numbers: 53 becomes 53 + 202 * 3 /
    // 10 = 113. The result cannot exceed 255.
    auto lighter = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) * 3 / 10); };
    Color light{lighter(main.r), lighter(main.g), lighter(main.b), 255};
    p.Sector({0, 0}, 182, from, to, Paint::Vertical(light, main, 182, -182));
    // A lighter spot in each sector, where its amount can be written.
    float mid = (from + to) / 2 * 3.14159265f / 180;
    // The spot lies on the sector's middle angle, 67.5 degrees for sector 0, which puts it near
    // (53.6, 129.3). Text placed over the wheel has to use the same radius and angle.
    p.Circle({140 * std::cos(mid), 140 * std::sin(mid)}, 30, Paint::Solid(Hex(0xFFFFFF, 90)));
  }
  // A second pass, because a divider drawn along with its sector would be half covered by the
  // neighbouring sector painted after it.
  for (int k = 0; k < 8; ++k) {
    float a = (90 - 45.0f * k) * 3.14159265f / 180;
    p.Line({0, 0}, {182 * std::cos(a), 182 * std::sin(a)}, 3, Paint::Solid(kWhite));
    // Radius 190 is midway between the sectors' edge at 182 and the rim's at 198.
    p.Circle({190 * std::cos(a), 190 * std::sin(a)}, 4.5f, Paint::Vertical(Hex(0xFFF59D), Hex(0xF9A825), 4, -4));
  }
  // The hub goes on after the dividers and hides where they cross at the centre.
  p.Circle({0, 0}, 30, Paint::Solid(Hex(0x5D4037)));
  p.Circle({0, 0}, 26, Paint::Vertical(Hex(0xFFE082), Hex(0xF9A825), 26, -26));
  p.Polygon(StarPoints({0, 0}, 16, 7, 5), Paint::Solid(kWhite));
}

void PaintWheelPointer(Painter& p) {
  // Points down, with the tip at y = -27, to reach into the wheel from above.
  std::vector<Vec2> shape{{0, -27}, {17, 10}, {14, 19}, {6, 25}, {-6, 25}, {-14, 19}, {-17, 10}};
  p.Polygon(shape, Paint::Vertical(Hex(0xEF5350), Hex(0xB71C1C), 25, -27));
  p.PolygonOutline(shape, 3, Paint::Solid(kWhite));
  p.Circle({0, 12}, 5, Paint::Solid(kWhite));
}

void PaintStar(Painter& p) {
  // The centre is lowered by 1 because a five-pointed star reaches further up than down: its top
  // is at 21 and its lowest points near -1 - 22 * 0.81 = -19, the same range as the gradient.
  auto star = StarPoints({0, -1}, 22, 9.5f, 5);
  p.Polygon(star, Paint::Vertical(Hex(0xFFF59D), Hex(0xFFB300), 21, -19));
  p.PolygonOutline(star, 1.8f, Solid(0xE65100));
}

void PaintCoin(Painter& p) {
  p.Circle({0.5f, -1.5f}, 21, Solid(0x000000, 60));
  p.Circle({0, 0}, 21, Paint::Solid(Hex(0xC68A00)));
  p.Circle({0, 0}, 19, Paint::Vertical(Hex(0xFFE57F), Hex(0xFFB300), 19, -19));
  p.Ring({0, 0}, 14.5f, 2, Solid(0xC68A00));
  p.Polygon(StarPoints({0, -0.5f}, 9, 4, 5), Solid(0xC68A00));
}

void PaintAvatar(Painter& p, bool computer) {
  Color back = computer ? Hex(0x5C6BC0) : Hex(0x90A4AE);
  p.Circle({0, 0}, 47, Paint::Solid(kWhite));
  p.Circle({0, 0}, 44, Paint::Vertical(back, Hex(computer ? 0x3949AB : 0x607D8B), 44, -44));
  if (!computer) {
    p.Circle({0, 12}, 16, Paint::Solid(kWhite));
    // Shoulders: a disc cut off by the avatar's round edge.
    p.Fill(
        {-44, -44}, {44, -6},
        [](Vec2 q) {
          return std::max(SdCircle(q, {0, -40}, 30), SdCircle(q, {0, 0}, 44));
        },
        Paint::Solid(kWhite));
    return;
  }
  p.Line({0, 18}, {0, 27}, 3, Paint::Solid(kWhite));
  p.Circle({0, 29}, 4, Paint::Solid(kWhite));
  p.RoundRect({-25, -2}, {4, 7}, 2, Paint::Solid(kWhite));
  p.RoundRect({25, -2}, {4, 7}, 2, Paint::Solid(kWhite));
  p.RoundRect({0, -2}, {22, 19}, 7, Paint::Solid(kWhite));
  p.Circle({-9, 3}, 5, Paint::Solid(back));
  p.Circle({9, 3}, 5, Paint::Solid(back));
  p.RoundRect({0, -11}, {10, 2.2f}, 2, Paint::Solid(back));
  p.Fill(
      {-44, -44}, {44, -24},
      [](Vec2 q) {
        return std::max(SdRoundBox(q, {0, -40}, {26, 14}, 8), SdCircle(q, {0, 0}, 44));
      },
      Paint::Solid(kWhite));
}

void PaintTick(Painter& p) {
  p.Circle({0, 0}, 22, Paint::Vertical(Hex(0x66BB6A), Hex(0x2E7D32), 22, -22));
  // The two strokes share the point (-3.5, -8), which joins them into one tick.
  p.Line({-11, 0}, {-3.5f, -8}, 6, Paint::Solid(kWhite));
  p.Line({-3.5f, -8}, {12, 9}, 6, Paint::Solid(kWhite));
}

// ------------------------------------------------------------------ quick chat

// A stroke along the circle round `c` from `fromDeg` to `toDeg` (counter-clockwise from +x).
void Arc(Painter& p, Vec2 c, float r, float fromDeg, float toDeg, float width, const Paint& paint) {
  constexpr int kSteps = 12;
  const float rad = 3.14159265f / 180;
  Vec2 last{c.x + r * std::cos(fromDeg * rad), c.y + r * std::sin(fromDeg * rad)};
  for (int i = 1; i <= kSteps; ++i) {
    float a = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / kSteps) * rad;
    Vec2 next{c.x + r * std::cos(a), c.y + r * std::sin(a)};
    p.Line(last, next, width, paint);
    last = next;
  }
}

void PaintChatButton(Painter& p) {
  p.Circle({0.6f, -1.5f}, 30, Solid(0x000000, 60));
  p.Circle({0, 0}, 30, Paint::Vertical(Hex(0x42A5F5), Hex(0x1565C0), 30, -30));
  p.Polygon({{-9, -6}, {-15, -19}, {1, -9}}, Paint::Solid(kWhite));
  p.RoundRect({0, 3}, {18, 12}, 8, Paint::Solid(kWhite));
  for (float x : {-8.0f, 0.0f, 8.0f}) p.Circle({x, 3}, 2.6f, Solid(0x1565C0));
}

// The reactions' faces: a yellow disc with eyes; `mouth` draws the rest.
template <class Mouth>
void PaintFace(Painter& p, bool eyes, Mouth mouth) {
  p.Circle({0.5f, -1.5f}, 21, Solid(0x000000, 50));
  p.Circle({0, 0}, 21, Paint::Solid(Hex(0xE0A000)));
  p.Circle({0, 0}, 19.5f, Paint::Vertical(Hex(0xFFE57F), Hex(0xFFB300), 19, -19));
  if (eyes)
    for (float x : {-7.0f, 7.0f}) p.RoundRect({x, 5}, {2.4f, 3.6f}, 2.4f, Paint::Solid(kInk));
  mouth();
}

void PaintReaction(Painter& p, const std::string& name) {
  const Paint ink = Paint::Solid(kInk);
  if (name == "reaction_smile") {
    PaintFace(p, true, [&] { Arc(p, {0, 1}, 11, 205, 335, 3, ink); });
  } else if (name == "reaction_laugh") {
    PaintFace(p, false, [&] {
      for (float x : {-7.0f, 7.0f}) Arc(p, {x, 4}, 4, 20, 160, 2.6f, ink);
      p.Sector({0, -2}, 12, 180, 360, ink);
      p.Sector({0, -9}, 6, 200, 340, Solid(0xE57373));
    });
  } else if (name == "reaction_sad") {
    PaintFace(p, true, [&] {
      Arc(p, {0, -15}, 9, 40, 140, 3, ink);
      p.Circle({10, -1}, 2.6f, Solid(0x42A5F5));
    });
  } else if (name == "reaction_wow") {
    PaintFace(p, true, [&] {
      p.Circle({0, -9}, 5.5f, ink);
      for (float x : {-7.0f, 7.0f}) Arc(p, {x, 8}, 5, 50, 130, 2, ink);
    });
  } else if (name == "reaction_heart") {
    const Paint red = Paint::Vertical(Hex(0xEF5350), Hex(0xC62828), 16, -19);
    p.Circle({-8.5f, 6}, 10.5f, red);
    p.Circle({8.5f, 6}, 10.5f, red);
    p.Polygon({{-18.6f, 2.5f}, {18.6f, 2.5f}, {0, -19}}, red);
    p.Circle({-10, 9}, 3, Solid(0xFFFFFF, 150));
  }
}

std::vector<PictureInfo> BuildCatalogue() {
  std::vector<PictureInfo> list{{"board", {470, 470}, false}};
  for (const char* colour : {"red", "yellow", "blue", "green"})
    for (int n = 1; n <= 4; ++n) list.push_back({std::string("token_") + colour + "_" + std::to_string(n), {34, 34}, false});
  for (int v = 1; v <= 6; ++v) list.push_back({"dice_" + std::to_string(v), {60, 60}, false});
  for (int v = 1; v <= 6; ++v) list.push_back({"dice_roll_" + std::to_string(v), {60, 60}, false});
  std::vector<PictureInfo> rest{
      {"turn_arrow", {80, 48}, false},
      {"hint_marker", {30, 38}, false},
      {"panel", {400, 300}, true},
      {"panel_dark", {400, 300}, true},
      {"backdrop", {720, 1280}, true, true},
      {"button", {240, 80}, true},
      {"button_green", {240, 80}, true},
      {"button_red", {240, 80}, true},
      {"button_blue", {240, 80}, true},
      {"button_yellow", {240, 80}, true},
      {"close", {48, 48}, false},
      {"switch_on", {90, 44}, false},
      {"switch_off", {90, 44}, false},
      {"ring", {120, 120}, false},
      {"timeout_marker", {20, 20}, false},
      {"wheel", {400, 400}, false},
      {"wheel_pointer", {40, 56}, false},
      {"star", {48, 48}, false},
      {"coin", {48, 48}, false},
      {"avatar_guest", {96, 96}, false},
      {"avatar_computer", {96, 96}, false},
      {"count_selected", {120, 80}, true},
      {"count_unselected", {120, 80}, true},
      {"tick", {48, 48}, false},
      {"circle", {100, 100}, true},
      {"switch_knob", {44, 44}, false},
      {"chat", {64, 64}, false},
      {"reaction_smile", {48, 48}, false},
      {"reaction_laugh", {48, 48}, false},
      {"reaction_sad", {48, 48}, false},
      {"reaction_wow", {48, 48}, false},
      {"reaction_heart", {48, 48}, false},
  };
  list.insert(list.end(), rest.begin(), rest.end());
  return list;
}

int SeatOfColour(const std::string& colour) {
  static const std::map<std::string, int> seats{{"red", 0}, {"yellow", 1}, {"blue", 2}, {"green", 3}};
  auto it = seats.find(colour);
  return it == seats.end() ? -1 : it->second;
}

// "token_blue_3" -> seat 2, number 3; false for anything else.
bool ParseToken(const std::string& name, int& seat, int& number) {
  // rfind with position 0 tests for the prefix. The shortest possible name is the 6 characters of
  // "token_" plus one letter, an underscore and a digit, hence 9.
  if (name.rfind("token_", 0) != 0 || name.size() < 9) return false;
  std::size_t last = name.rfind('_');
  std::string colour = name.substr(6, last - 6);
  seat = SeatOfColour(colour);
  // Requires exactly one character after the last underscore. For "token_blue_3", `last` is 10 and
  // the size 12. It also rejects "token_blue", where the last underscore is the prefix's own and
  // the colour still reads as "blue".
  if (seat < 0 || last + 2 != name.size()) return false;
  // A character that is not a digit gives a value outside 1 to 4 and fails the range check. `seat`
  // and `number` may have been overwritten even when the result is false.
  number = name[last + 1] - '0';
  return number >= 1 && number <= 4;
}

}  // namespace

// The list is never changed after it is built, so references and the pointers from FindPicture
// stay valid until the program's static objects are destroyed.
const std::vector<PictureInfo>& PictureCatalogue() {
  static const std::vector<PictureInfo> catalogue = BuildCatalogue();
  return catalogue;
}

const PictureInfo* FindPicture(const std::string& name) {
  static const std::map<std::string, std::size_t> index = [] {
    std::map<std::string, std::size_t> m;
    // Stores positions in the catalogue; if a name were listed twice, the later entry would win.
    for (std::size_t i = 0; i < PictureCatalogue().size(); ++i) m[PictureCatalogue()[i].name] = i;
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : &PictureCatalogue()[it->second];
}

// Out-of-range seats are clamped to the nearest one, so -1 gives red and 7 gives green.
Color SeatColor(int seat) { return kSeats[static_cast<std::size_t>(std::clamp(seat, 0, 3))].main; }

PixelImage PaintPicture(const std::string& name, int width, int height, float pxPerUnit, const GlyphMaker& glyphs) {
  const PictureInfo* info = FindPicture(name);
  if (!info || width <= 0 || height <= 0) return {};
  PixelImage image(width, height);
  float unit = info->stretches ? std::max(pxPerUnit, 0.01f) : std::min(width / info->natural.x, height / info->natural.y);
  Painter p(image, unit);

  int seat = 0, number = 0;
  if (ParseToken(name, seat, number)) {
    PaintToken(p, seat, number, glyphs);
  } else if (name == "board") {
    PaintBoard(p);
  } else if (name.rfind("dice_roll_", 0) == 0) {
    PaintRollingDie(p, name.back() - '1');
  } else if (name.rfind("dice_", 0) == 0) {
    PaintDie(p, name.back() - '0', 0, 1, 255);
  } else if (name == "turn_arrow") {
    PaintTurnArrow(p);
  } else if (name == "hint_marker") {
    PaintHintMarker(p);
  } else if (name == "panel" || name == "panel_dark") {
    PaintPanel(p, name == "panel_dark");
  } else if (name == "backdrop") {
    Vec2 e = p.HalfExtent();
    p.Fill(
        {-e.x, -e.y}, {e.x, e.y}, [](Vec2) { return -1.0f; }, Solid(0x000000, 160));
  } else if (name == "button") {
    PaintButton(p, Hex(0xFFFFFF), Hex(0xE4E7EA), Hex(0xA9B1B8), Hex(0x8E979F));
  } else if (name == "button_green") {
    PaintButton(p, Hex(0x7CCB7F), Hex(0x388E3C), Hex(0x1B5E20), Hex(0x1B5E20));
  } else if (name == "button_red") {
    PaintButton(p, Hex(0xF27573), Hex(0xC62828), Hex(0x7F1414), Hex(0x8E1B1B));
  } else if (name == "button_blue") {
    PaintButton(p, Hex(0x64B5F6), Hex(0x1565C0), Hex(0x0B3C7D), Hex(0x0D47A1));
  } else if (name == "button_yellow") {
    PaintButton(p, Hex(0xFFE27A), Hex(0xF9A825), Hex(0xB57800), Hex(0xB57800));
  } else if (name == "close") {
    PaintClose(p);
  } else if (name == "switch_on" || name == "switch_off") {
    PaintSwitch(p, name == "switch_on");
  } else if (name == "switch_knob") {
    PaintSwitchKnob(p);
  } else if (name == "ring") {
    PaintRing(p);
  } else if (name == "timeout_marker") {
    PaintTimeoutMarker(p);
  } else if (name == "wheel") {
    PaintWheel(p);
  } else if (name == "wheel_pointer") {
    PaintWheelPointer(p);
  } else if (name == "star") {
    PaintStar(p);
  } else if (name == "coin") {
    PaintCoin(p);
  } else if (name == "avatar_guest" || name == "avatar_computer") {
    PaintAvatar(p, name == "avatar_computer");
  } else if (name == "count_selected" || name == "count_unselected") {
    PaintCount(p, name == "count_selected");
  } else if (name == "tick") {
    PaintTick(p);
  } else if (name == "chat") {
    PaintChatButton(p);
  } else if (name.rfind("reaction_", 0) == 0) {
    PaintReaction(p, name);
  } else if (name == "circle") {
    PaintCircle(p);
  }
  image.BleedEdges();
  return image;
}

}  // namespace pondra
