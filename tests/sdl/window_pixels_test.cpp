#include <cmath>

#include "platform/sdl/font_library.h"
#include "platform/sdl/picture_painter.h"
#include "window_fixture.h"

namespace pondra::test {
namespace {

class WindowPixels : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (HasFatalFailure()) return;
    Open("Test/Scene");
    Frames(2);
  }
  // Pixels of the box around a node that differ clearly from the background colour.
  int InkIn(const PixelImage& frame, Vec2 centre, Vec2 half, Color background) {
    int n = 0;
    for (float y = centre.y - half.y; y <= centre.y + half.y; y += 1)
      for (float x = centre.x - half.x; x <= centre.x + half.x; x += 1)
        if (ColorDistance(Pixel(frame, {x, y}), background) > 120) ++n;
    return n;
  }
  const Color kBackground{0xF3, 0xEB, 0xDD, 255};
};

TEST_F(WindowPixels, BoardAndTokensShowWhereTheBoardPutsThem) {
  PixelImage frame = Frame();
  ASSERT_FALSE(frame.Empty());
  const Vec2 board{0, 250};
  // The centre: a white dot, with the four seats' triangles around it.
  EXPECT_GT(Luma(Pixel(frame, board)), 230);
  struct Side {
    Vec2 offset;
    int seat;
  };
  for (Side s : {Side{{-14, 0}, 0}, Side{{0, -14}, 1}, Side{{14, 0}, 2}, Side{{0, 14}, 3}})
    EXPECT_LT(ColorDistance(Pixel(frame, {board.x + s.offset.x, board.y + s.offset.y}), SeatColor(s.seat)), 60)
        << "seat " << s.seat;
  // Red token 1 on its yard spot and blue token 3 on its ring square: the token's coloured body
  // shows 12 units right of its centre, and its white middle (with the number) at the centre.
  struct TokenAt {
    Vec2 spot;
    int seat;
  };
  for (TokenAt t : {TokenAt{{-142, -142}, 0}, TokenAt{{117, 195}, 2}}) {
    Vec2 c{board.x + t.spot.x, board.y + t.spot.y};
    EXPECT_LT(ColorDistance(Pixel(frame, {c.x + 12, c.y}), SeatColor(t.seat)), 110) << "seat " << t.seat;
    EXPECT_GT(InkIn(frame, c, {5, 5}, {255, 255, 255, 255}), 3) << "the number of the token of seat " << t.seat;
  }
  // A plain ring square next to the blue token is white.
  EXPECT_GT(Luma(Pixel(frame, {board.x + 78, board.y + 195})), 240);
}

TEST_F(WindowPixels, TextIsDrawnOnlyWhereThereIsText) {
  Node* label = At("Scene/Label");
  int withText = InkIn(Frame(), {0, -80}, {200, 30}, kBackground);
  label->text->text = "";
  Frames();
  int without = InkIn(Frame(), {0, -80}, {200, 30}, kBackground);
  EXPECT_GT(withText, 400);  // "Hello" in 44-unit bold letters
  EXPECT_EQ(without, 0);
}

TEST_F(WindowPixels, AnUnwrappedTextTooWideForItsBoxEndsInAnEllipsisInsideIt) {
  Node* label = At("Scene/Label");  // a 400 x 60 box at (0, -80), 44-unit bold letters
  label->text->wrap = false;
  label->text->text = "Hello Hello Hello Hello";
  auto outside = [&](const PixelImage& frame) {
    return InkIn(frame, {-270, -80}, {60, 30}, kBackground) + InkIn(frame, {270, -80}, {60, 30}, kBackground);
  };
  Frames();
  EXPECT_GT(outside(Frame()), 100);  // without the ellipsis it runs out of the box on both sides
  label->text->ellipsize = true;
  Frames();
  PixelImage frame = Frame();
  EXPECT_EQ(outside(frame), 0);
  EXPECT_GT(InkIn(frame, {0, -80}, {200, 30}, kBackground), 800);
  // The three dots of the ellipsis end the text near the right edge of the box.
  EXPECT_GT(InkIn(frame, {170, -92}, {30, 8}, kBackground), 10);
  label->text->text = "Hello";  // a text that fits is drawn as it is
  Frames();
  EXPECT_GT(InkIn(Frame(), {0, -80}, {200, 30}, kBackground), 400);
}

TEST_F(WindowPixels, ATextThatMayShrinkIsDrawnWholeAtTheLargestSizeThatFitsItsBox) {
  Node* label = At("Scene/Label");  // a 400 x 60 box at (0, -80), 44-unit bold letters
  label->text->wrap = false;
  label->text->ellipsize = true;
  label->text->shrinkTo = 12;
  label->text->text = "Hello Hello Hello";
  Frames();
  PixelImage shrunk = Frame();
  // The largest pixel size at which the line is no wider than the box.
  FontLibrary fonts;
  ASSERT_TRUE(fonts.Available());
  const float scale = window->View().scale;
  const int box = static_cast<int>(400 * scale), full = static_cast<int>(std::lround(44 * scale));
  int fitting = 0;
  for (int px = 1; px <= full; ++px) {
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(fonts.Get(px, true), label->text->text.c_str(), &w, &h), 0);
    if (w <= box) fitting = px;
  }
  ASSERT_LT(fitting, full);
  ASSERT_GE(fitting, static_cast<int>(std::lround(12 * scale)));
  // The same line at that size in a box that holds it whole: drawn exactly alike.
  label->text->shrinkTo = 0;
  label->size.x = 2000;
  for (int units = 1; units <= 44; ++units)
    if (std::lround(units * scale) == fitting) label->text->fontSize = units;
  Frames();
  PixelImage whole = Frame();
  int differing = 0;
  for (float y = -110; y <= -50; y += 1)
    for (float x = -200; x <= 200; x += 1) differing += Pixel(shrunk, {x, y}) != Pixel(whole, {x, y});
  EXPECT_EQ(differing, 0);
}

TEST_F(WindowPixels, HigherLayerCoversLowerWhateverTheTreeOrder) {
  // "Over" comes first in the tree; its layer decides whether it is drawn above "Under".
  struct Case {
    std::optional<int> overLayer;
    std::optional<int> underLayer;
    Color visible;
  };
  const Case cases[] = {
      {1, std::nullopt, {255, 0, 0, 255}},
      {std::nullopt, std::nullopt, {0, 255, 0, 255}},
      {2, 3, {0, 255, 0, 255}},
      {6, 4, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    At("Scene/Over")->drawLayer = c.overLayer;
    At("Scene/Under")->drawLayer = c.underLayer;
    Frames();
    EXPECT_LT(ColorDistance(Pixel(Frame(), {-190, -250}), c.visible), 10)
        << "over layer " << c.overLayer.value_or(-1) << ", under layer " << c.underLayer.value_or(-1);
  }
}

TEST_F(WindowPixels, TranslucentColoursBlendWithWhatIsBelow) {
  // Half-transparent black, later in the tree than the green square, over it and the background.
  Node* shade = At("Scene/Timer");
  shade->image->fillAmount = 1;
  shade->image->color = {0, 0, 0, 128};
  shade->anchoredPosition = {-130, -250, 0};
  shade->size = {120, 60};
  Frames();
  PixelImage frame = Frame();
  EXPECT_LT(ColorDistance(Pixel(frame, {-120, -250}), {0, 127, 0, 255}), 8);
  EXPECT_LT(ColorDistance(Pixel(frame, {-80, -250}), {121, 117, 110, 255}), 8);
}

TEST_F(WindowPixels, RadialFillRunsClockwiseFromTheTop) {
  Node* timer = At("Scene/Timer");
  const Vec2 c{180, -250};
  const Vec2 quadrants[4] = {
      {c.x + 40, c.y + 40}, {c.x + 40, c.y - 40}, {c.x - 40, c.y - 40}, {c.x - 40, c.y + 40}};  // TR BR BL TL
  struct Case {
    float fill;
    float rotation;
    std::array<bool, 4> filled;
  };
  const Case cases[] = {
      {0.25f, 0, {true, false, false, false}}, {0.5f, 0, {true, true, false, false}},
      {0.75f, 0, {true, true, true, false}},   {1.0f, 0, {true, true, true, true}},
      {0.0f, 0, {false, false, false, false}}, {0.25f, 90, {false, false, false, true}},  // turned a quarter anticlockwise
  };
  for (const Case& k : cases) {
    timer->image->fillAmount = k.fill;
    timer->rotationZ = k.rotation;
    Frames();
    PixelImage frame = Frame();
    for (int q = 0; q < 4; ++q) {
      bool blue = ColorDistance(Pixel(frame, quadrants[q]), {0, 0, 255, 255}) < 30;
      EXPECT_EQ(blue, k.filled[static_cast<std::size_t>(q)])
          << "fill " << k.fill << " rotation " << k.rotation << " quadrant " << q;
    }
  }
}

TEST_F(WindowPixels, RotationAndScaleMoveTheDrawnShape) {
  Node* bar = At("Scene/Timer");
  bar->size = {160, 20};
  struct Case {
    float rotation;
    Vec3 scale;
    Vec2 inside, outside;
  };
  const Vec2 c{180, -250};
  const Case cases[] = {
      {0, {1, 1, 1}, {c.x + 70, c.y}, {c.x, c.y + 70}},
      {90, {1, 1, 1}, {c.x, c.y + 70}, {c.x + 70, c.y}},
      {0, {0.5f, 1, 1}, {c.x + 30, c.y}, {c.x + 50, c.y}},
  };
  for (const Case& k : cases) {
    bar->image->fillAmount = 1;
    bar->rotationZ = k.rotation;
    bar->localScale = k.scale;
    Frames();
    PixelImage frame = Frame();
    EXPECT_LT(ColorDistance(Pixel(frame, k.inside), {0, 0, 255, 255}), 30) << "rotation " << k.rotation;
    EXPECT_LT(ColorDistance(Pixel(frame, k.outside), kBackground), 30) << "rotation " << k.rotation;
  }
}

TEST_F(WindowPixels, UnknownPictureIsAPlainRectangleInItsColourAndLoggedOnce) {
  Node* timer = At("Scene/Timer");
  timer->image->picture = "no_such_picture";
  timer->image->fillAmount = 1;
  timer->image->color = {200, 100, 0, 255};
  Frames(3);
  EXPECT_LT(ColorDistance(Pixel(Frame(), {180 - 70, -250 - 70}), {200, 100, 0, 255}), 10);  // the corners too: a rectangle
  int lines = 0;
  for (auto& entry : world->Logs()) lines += entry.text.find("no_such_picture") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(WindowPixels, ButtonsLookPressedWhileHeldAndGreyWhenNotInteractable) {
  Node* play = At("Scene/Play");
  Vec2 probe{-150 - 90, -450};  // on the button's face, away from its label
  int normal = Luma(Pixel(Frame(), probe));
  PushMouseDown(WindowPoint({-150, -450}));
  Frames();
  int held = Luma(Pixel(Frame(), probe));
  PushMouseUp(WindowPoint({-150, -450}));
  Frames();
  int released = Luma(Pixel(Frame(), probe));
  play->button->interactable = false;
  Frames();
  Color disabled = Pixel(Frame(), probe);
  EXPECT_LT(held, normal - 15);
  EXPECT_EQ(released, normal);
  // Greyed out: faded toward the background.
  EXPECT_LT(ColorDistance(disabled, kBackground), ColorDistance(Pixel(Frame(), {-150 - 90, -450}), kBackground) + 1);
  EXPECT_GT(ColorDistance(disabled, SeatColor(3)), 60);
}

TEST_F(WindowPixels, ToastShowsOverTheBottomForAboutTwoSeconds) {
  const Vec2 where{0, -640 + 170};
  Color before = Pixel(Frame(), {-150, where.y});
  window->ShowToast("No Internet Connection");
  driver->RunSeconds(0.05);
  // A quarter into its fade-in the pill already hides what lies under it.
  EXPECT_LT(Luma(Pixel(Frame(), {-150, where.y + 20})), 60) << "the screen shows through the toast";
  driver->RunSeconds(0.45);
  PixelImage shown = Frame();
  driver->RunSeconds(1.7);
  PixelImage gone = Frame();
  EXPECT_LT(Luma(Pixel(shown, {-150, where.y + 24})), 60);            // the dark pill around the text
  EXPECT_GT(InkIn(shown, where, {150, 14}, {32, 36, 40, 255}), 200);  // light letters on it
  EXPECT_EQ(Pixel(gone, {-150, where.y}), before);
}

TEST_F(WindowPixels, AStillScreenIsNotDrawnAgain) {
  int drawn = window->FramesDrawn();
  Frames(10);
  EXPECT_EQ(window->FramesDrawn(), drawn);
  At("Scene/Board/Token_1")->anchoredPosition.x += 39;
  Frames();
  EXPECT_EQ(window->FramesDrawn(), drawn + 1);
  At("Scene/Label")->text->text = "Changed";
  Frames();
  EXPECT_EQ(window->FramesDrawn(), drawn + 2);
}

TEST_F(WindowPixels, DecorationAloneIsRedrawnAtALowerRateAndOnlyWhereItWas) {
  Node* token = At("Scene/Board/Token_1");
  token->ambient = true;
  const Vec2 spot{-142, -142 + 250};  // its yard spot on the canvas (the board stands at y 250)
  int drawn = window->FramesDrawn();
  for (int i = 0; i < 60; ++i) {  // one second of a bob: a unit a frame
    token->anchoredPosition.y += (i % 20 < 10) ? 1.0f : -1.0f;
    Frames();
  }
  int perSecond = window->FramesDrawn() - drawn;
  EXPECT_GE(perSecond, 12);
  EXPECT_LE(perSecond, 16);
  // Moved a square away, it is drawn there and nothing of it stays where it was.
  token->anchoredPosition = {-142 + 39, -142, 0};
  driver->RunSeconds(0.1);
  PixelImage frame = Frame();
  EXPECT_LT(ColorDistance(Pixel(frame, {spot.x + 39 + 12, spot.y}), SeatColor(0)), 110);
  EXPECT_GT(ColorDistance(Pixel(frame, {spot.x - 12, spot.y}), SeatColor(0)), 110);
  // Anything else that changes is drawn in its own frame, decoration or not.
  drawn = window->FramesDrawn();
  At("Scene/Label")->text->text = "Changed";
  token->anchoredPosition.x += 1;
  Frames();
  EXPECT_EQ(window->FramesDrawn(), drawn + 1);
}

TEST_F(WindowPixels, TheWindowShowsEveryFrameInFullAfterDecorationAloneWasDrawnAgain) {
  Node* token = At("Scene/Board/Token_1");
  token->ambient = true;
  auto differing = [&] {
    PixelImage shown, frame = Frame();
    std::string error;
    EXPECT_TRUE(window->ReadWindow(shown, error)) << error;
    EXPECT_EQ(shown.Width(), frame.Width());
    EXPECT_EQ(shown.Height(), frame.Height());
    int n = 0;
    // Red, green and blue: the window keeps no transparency.
    for (int i = 0; i < frame.Pitch() * frame.Height(); ++i) n += i % 4 != 3 && shown.Bytes()[i] != frame.Bytes()[i];
    return n;
  };
  for (int i = 0; i < 30; ++i) {
    token->anchoredPosition.y += (i % 20 < 10) ? 1.5f : -1.5f;
    Frames();
  }
  EXPECT_EQ(differing(), 0);
  token->anchoredPosition.x += 120;  // far from where it was: two areas
  driver->RunSeconds(0.1);
  EXPECT_EQ(differing(), 0);
  At("Scene/Label")->text->text = "Changed";  // a full frame, then decoration again
  Frames();
  token->anchoredPosition.y -= 60;
  driver->RunSeconds(0.1);
  EXPECT_EQ(differing(), 0);
}

TEST_F(WindowPixels, DecorationDrawnAgainUnderADialogMatchesTheWholeFrameDrawnAfresh) {
  // A piece bobbing under a dialog's backdrop, the way a turn's die and arrow go on moving behind
  // a window over the board, with neighbours its area cuts: a stretched die (mid-pulse), a turned
  // arrow, a part-filled ring, a translucent band. Each area drawn again must equal a whole frame.
  Open("Test/PulseUnderDialog");
  Node* piece = At("PulseUnderDialog/Piece");
  At("PulseUnderDialog/Die")->drawScale = 1.1f;
  piece->ambient = true;
  Frames();
  for (int i = 0; i < 40; ++i) {
    piece->anchoredPosition.y += (i % 20 < 10) ? 1.5f : -1.5f;
    Frames();
  }
  int drawn = window->FramesDrawn();
  piece->anchoredPosition.x += 1;
  driver->RunSeconds(0.1);
  ASSERT_GT(window->FramesDrawn(), drawn);
  ASSERT_GT(window->QuietFrames(), 0);  // drawn again only where the piece was and is
  PixelImage partial = Frame();
  window->ForceRedraw();
  Frames();
  PixelImage whole = Frame();
  ASSERT_EQ(partial.Width(), whole.Width());
  ASSERT_EQ(partial.Height(), whole.Height());
  int differing = 0;
  Vec2 first{-1, -1};
  for (int y = 0; y < whole.Height(); ++y)
    for (int x = 0; x < whole.Width(); ++x)
      if (partial.At(x, y) != whole.At(x, y) && differing++ == 0) first = {static_cast<float>(x), static_cast<float>(y)};
  EXPECT_EQ(differing, 0) << "the first at pixel " << first.x << "," << first.y;
}

TEST_F(WindowPixels, InputFieldShowsPlaceholderThenTextAndABlinkingCaretWhenFocused) {
  Node* name = At("Scene/Name");
  const Vec2 box{150, -450};
  auto dark = [&](const PixelImage& f, float from, float to) {
    int n = 0;
    for (float x = box.x + from; x <= box.x + to; x += 1)
      for (float y = box.y - 20; y <= box.y + 20; y += 1) n += Luma(Pixel(f, {x, y})) < 90;
    return n;
  };
  int placeholder = dark(Frame(), -120, 120);  // grey placeholder letters: hardly any dark pixels
  name->inputField->text = "Ann";
  Frames();
  int typed = dark(Frame(), -120, 120);
  EXPECT_LT(placeholder, 20);
  EXPECT_GT(typed, 100);

  // Focused, a caret follows the text and blinks.
  PushMouseDown(WindowPoint(box));
  driver->RunSeconds(1.06 - std::fmod(world->Time(), 1.06) + 0.1);  // early in an "on" half
  int on = dark(Frame(), -120, 120);
  driver->RunSeconds(0.53);
  int off = dark(Frame(), -120, 120);
  EXPECT_EQ(off, typed);
  EXPECT_GT(on - off, 30);
}

}  // namespace
}  // namespace pondra::test
