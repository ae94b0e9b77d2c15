// make_icons OUT_DIR: the page's home-screen icons, painted at build time with the window's own
// board picture (the one the splash screen shows). Run under node in the browser build.
//   icon-192.png, icon-512.png   the board alone, its rounded frame on a clear ground
//   maskable-192.png, maskable-512.png, apple-touch-icon.png (180)
//                                the board smaller on the splash's blue, opaque to the edges:
//                                a phone cuts these to its own shape (a circle keeps the middle
//                                80 %), and iOS wants no transparency
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

#include "platform/sdl/picture_painter.h"

namespace {

using pondra::Color;
using pondra::PixelImage;

constexpr Color kSplashBlue{0x17, 0x32, 0x4D, 0xFF};

// The board `boardShare` of the icon's side wide, centred, over `ground`.
PixelImage PaintIcon(int side, float boardShare, Color ground) {
  PixelImage icon(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) icon.Set(x, y, ground);
  const int boardSide = static_cast<int>(side * boardShare + 0.5f);
  const auto noText = [](const std::string&, int, bool) { return pondra::AlphaMask{}; };
  const PixelImage board = pondra::PaintPicture("board", boardSide, boardSide, 1, noText);
  const int offset = (side - boardSide) / 2;
  for (int y = 0; y < board.Height(); ++y)
    for (int x = 0; x < board.Width(); ++x) {
      const Color c = board.At(x, y);
      if (c.a > 0) icon.Blend(x + offset, y + offset, {c.r, c.g, c.b, 255}, c.a / 255.0f);
    }
  return icon;
}

bool SavePng(PixelImage image, const std::string& path) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(image.Bytes(), image.Width(), image.Height(), 32, image.Pitch(), SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  const bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  struct Icon {
    const char* name;
    int side;
    float boardShare;
    Color ground;
  };
  const Icon icons[] = {
      {"icon-192.png", 192, 1.0f, {0, 0, 0, 0}},        {"icon-512.png", 512, 1.0f, {0, 0, 0, 0}},
      {"maskable-192.png", 192, 0.58f, kSplashBlue},    {"maskable-512.png", 512, 0.58f, kSplashBlue},
      {"apple-touch-icon.png", 180, 0.8f, kSplashBlue},
  };
  for (const Icon& icon : icons) {
    const std::string path = dir + "/" + icon.name;
    if (!SavePng(PaintIcon(icon.side, icon.boardShare, icon.ground), path)) {
      std::fprintf(stderr, "make_icons: cannot write %s: %s\n", path.c_str(), SDL_GetError());
      return 1;
    }
  }
  return 0;
}
