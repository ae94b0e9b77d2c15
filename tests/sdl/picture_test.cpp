#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "platform/sdl/font_library.h"
#include "platform/sdl/picture_painter.h"

namespace pondra {
namespace {

// Sum of the channel differences, from 0 for equal colours to 765 for black against white; alpha
// is ignored.
int Distance(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
// The weights add up to 1000, so the result stays within 0 to 255; pure red gives 76.
int Luma(Color c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

// Average opacity from 0 to 1, which makes pictures of different sizes comparable. The image must
// have pixels, since the sum is divided by their number.
double Coverage(const PixelImage& image) {
  double sum = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) sum += image.At(x, y).a / 255.0;
  return sum / (image.Width() * image.Height());
}

// Separate blobs of pixels that satisfy `is` (4-connected).
template <class Pred>
int Blobs(const PixelImage& image, Pred is) {
  // One flag per pixel, row by row. The elements are char because the reference taken below could
  // not bind to an element of std::vector<bool>.
  std::vector<char> seen(static_cast<std::size_t>(image.Width() * image.Height()), 0);
  int blobs = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      if (seen[static_cast<std::size_t>(y * image.Width() + x)] || !is(image.At(x, y))) continue;
      ++blobs;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[static_cast<std::size_t>(y * image.Width() + x)] = 1;
      // Flood fill from the first pixel found. Pixels are marked when pushed, not when popped, so
      // none enters the stack twice and the outer scan never counts the blob again.
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          int nx = cx + dx, ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= image.Width() || ny >= image.Height()) continue;
          auto& s = seen[static_cast<std::size_t>(ny * image.Width() + nx)];
          if (s || !is(image.At(nx, ny))) continue;
          s = 1;
          stack.push_back({nx, ny});
        }
      }
    }
  return blobs;
}

class Pictures : public ::testing::Test {
 protected:
  PixelImage Paint(const std::string& name, float scale = 1) {
    const PictureInfo* info = FindPicture(name);
    EXPECT_TRUE(info) << name;
    if (!info) return {};
    return PaintPicture(name, static_cast<int>(std::lround(info->natural.x * scale)),
                        static_cast<int>(std::lround(info->natural.y * scale)), scale, fonts.Glyphs());
  }
  FontLibrary fonts;
};

TEST_F(Pictures, EveryNamedPictureDrawsTheSameShapeAtAnySize) {
  ASSERT_TRUE(fonts.Available()) << "fonts-dejavu-core is needed for the numbers on the tokens";
  for (const PictureInfo& info : PictureCatalogue()) {
    PixelImage small = Paint(info.name, 1);
    PixelImage large = Paint(info.name, 3);
    double a = Coverage(small), b = Coverage(large);
    // The lower bound matters because two blank images would also agree in the comparison that
    // follows.
    EXPECT_GT(a, 0.05) << info.name;
    EXPECT_NEAR(a, b, 0.04) << info.name;
  }
  EXPECT_TRUE(PaintPicture("no_such_picture", 40, 40, 1, fonts.Glyphs()).Empty());
  // A colour or number outside the token set gives an empty image, not a substitute.
  EXPECT_TRUE(PaintPicture("token_purple_1", 40, 40, 1, fonts.Glyphs()).Empty());
  EXPECT_TRUE(PaintPicture("token_red_5", 40, 40, 1, fonts.Glyphs()).Empty());
}

TEST_F(Pictures, TokensShowTheirSeatColourAndTheirNumber) {
  const char* colours[] = {"red", "yellow", "blue", "green"};
  for (int seat = 0; seat < 4; ++seat) {
    // Holds the distinct centres of one seat's four tokens; equal ones collapse into a single
    // entry.
    std::set<std::vector<std::uint8_t>> middles;
    for (int n = 1; n <= 4; ++n) {
      std::string name = std::string("token_") + colours[seat] + "_" + std::to_string(n);
      PixelImage t = Paint(name, 3);  // 102 x 102
      int c = t.Width() / 2;
      EXPECT_LT(Distance(t.At(c + 36, c), SeatColor(seat)), 90) << name;  // the body, between rim and middle
      // The white middle carries the number in a dark ink.
      int ink = 0;
      // Red values of the 41 by 41 pixels around the centre, which serve as a fingerprint of the
      // number drawn there.
      std::vector<std::uint8_t> middle;
      for (int y = c - 20; y <= c + 20; ++y)
        for (int x = c - 20; x <= c + 20; ++x) {
          ink += Luma(t.At(x, y)) < 150;
          middle.push_back(t.At(x, y).r);
        }
      // At least 61 of the 1681 pixels must be dark, so an empty middle fails.
      EXPECT_GT(ink, 60) << name;
      middles.insert(middle);
    }
    EXPECT_EQ(middles.size(), 4u) << colours[seat] << ": the four numbers must look different";
  }
}

TEST_F(Pictures, DieFacesShowTheirNumberOfPips) {
  for (int v = 1; v <= 6; ++v) {
    PixelImage face = Paint("dice_" + std::to_string(v), 2);
    // Pips are the dark blobs inside the die's white face (the dark edge and its rounded corners are cut away).
    PixelImage inner(face.Width() - 40, face.Height() - 40);
    // Inner pixel (0, 0) is face pixel (20, 20), which drops 20 pixels on each side.
    for (int y = 0; y < inner.Height(); ++y)
      for (int x = 0; x < inner.Width(); ++x) inner.Set(x, y, face.At(x + 20, y + 20));
    // The alpha test keeps transparent pixels, whose stored colour may be dark, from counting as
    // pips.
    EXPECT_EQ(Blobs(inner, [](Color c) { return c.a > 200 && Luma(c) < 90; }), v) << "dice_" << v;
  }
  std::set<std::vector<std::uint8_t>> frames;
  for (int f = 1; f <= 6; ++f) {
    PixelImage roll = Paint("dice_roll_" + std::to_string(f), 1);
    // Copies all the image's bytes, so the set keeps six entries only if no two roll frames are
    // identical.
    frames.insert(std::vector<std::uint8_t>(roll.Bytes(), roll.Bytes() + roll.Pitch() * roll.Height()));
  }
  EXPECT_EQ(frames.size(), 6u);
}

// The board at one pixel per unit: board point (x, y) is pixel (235 + x, 235 - y).
class BoardPicture : public Pictures {
 protected:
  void SetUp() override { board = Paint("board", 1); }
  // Board y grows upward and pixel y downward, hence the subtraction: (-195, -195) is pixel (40,
  // 430).
  Color At(float x, float y) { return board.At(static_cast<int>(235 + x), static_cast<int>(235 - y)); }
  // Centre of ring square r, for r from 0 to 39. The squares lie 39 units apart and run from the
  // lower left corner to the right, up, left and back down; r = 13 gives (195, -78).
  static Vec2 Ring(int r) {
    if (r <= 10) return {-195.0f + 39 * r, -195};
    if (r <= 20) return {195, -195.0f + 39 * (r - 10)};
    if (r <= 30) return {195.0f - 39 * (r - 20), 195};
    return {-195, 195.0f - 39 * (r - 30)};
  }
  PixelImage board;
};

TEST_F(BoardPicture, RingSquaresAreWhiteExceptTheEightSafeOnesWhichCarryAStar) {
  for (int r = 0; r < 40; ++r) {
    Vec2 c = Ring(r);
    // The star of a safe square covers its centre or sits 4 units toward the board's edge.
    Vec2 out{c.x == 0 ? 0.0f : std::copysign(4.0f, c.x), c.y == 0 ? 0.0f : std::copysign(4.0f, c.y)};
    // On a corner square the star covers the centre itself, so no shift is needed.
    if (std::abs(c.x) == 195 && std::abs(c.y) == 195) out = {0, 0};
    // Safe squares are the corners 0, 10, 20, 30 and the side middles 5, 15, 25, 35. Square 5 is
    // centred at (0, -195), so its star is sampled at (0, -199).
    bool safe = r % 5 == 0;
    bool plain = Luma(At(c.x, c.y)) > 245 && Luma(At(c.x + out.x, c.y + out.y)) > 245 && Luma(At(c.x + 10, c.y + 10)) > 245;
    // Looks for contrast within the square instead of a fixed star colour, because the ground of a
    // start square is coloured.
    bool starred = Distance(At(c.x + out.x, c.y + out.y), At(c.x + 12, c.y - 12)) > 60;
    EXPECT_EQ(plain, !safe) << "ring square " << r;
    EXPECT_EQ(starred, safe) << "ring square " << r;
  }
}

TEST_F(BoardPicture, StartSquaresHomeColumnsAndYardsAreInTheSeatColours) {
  struct Seat {
    Vec2 start;   // the corner the seat starts from
    Vec2 column;  // direction of its home column from the centre
    Vec2 yard;    // centre of its four yard spots
  };
  const Seat seats[] = {
      {{-195, -195}, {-1, 0}, {-117, -117}},
      {{195, -195}, {0, -1}, {117, -117}},
      {{195, 195}, {1, 0}, {117, 117}},
      {{-195, 195}, {0, 1}, {-117, 117}},
  };
  for (int s = 0; s < 4; ++s) {
    const Seat& seat = seats[s];
    Color colour = SeatColor(s);
    EXPECT_LT(Distance(At(seat.start.x + 12, seat.start.y + 12), colour), 120) << "start of seat " << s;
    for (int k = 1; k <= 4; ++k)
      EXPECT_LT(Distance(At(seat.column.x * 39 * k + 10, seat.column.y * 39 * k + 10), colour), 10)
          << "home column " << s << "/" << k;
    for (float dx : {-25.0f, 25.0f})
      for (float dy : {-25.0f, 25.0f}) {
        Vec2 spot{seat.yard.x + dx, seat.yard.y + dy};
        EXPECT_LT(Distance(At(spot.x + 15.5f, spot.y), colour), 30) << "yard spot rim of seat " << s;
        EXPECT_GT(Luma(At(spot.x, spot.y)), 150) << "yard spot of seat " << s;
      }
  }
}

}  // namespace
}  // namespace pondra
