#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/math_types.h"
#include "platform/sdl/pixel_image.h"

namespace pondra {

// Text rendered to a coverage mask `pixelHeight` pixels tall (the window backs it with its font).
using GlyphMaker = std::function<AlphaMask(const std::string& text, int pixelHeight, bool bold)>;

struct PictureInfo {
  std::string name;
  Vec2 natural;          // the size, in canvas units, the picture is designed for
  bool stretches;        // drawn to any node size (cards, buttons); else kept in proportion and centred
  bool uniform = false;  // one colour all over: made tiny and stretched
};

// Every picture the window draws by name. Images tint them: drawn colour = picture x Image.color,
// so the white ones ("circle", "button", "ring", "timeout_marker") take the image's colour.
const std::vector<PictureInfo>& PictureCatalogue();
const PictureInfo* FindPicture(const std::string& name);

// Paints picture `name` into a new `width` x `height` image. `pxPerUnit` is the number of pixels
// per canvas unit, which sets corner radii and outlines of the stretching pictures. An unknown
// name gives an empty image.
PixelImage PaintPicture(const std::string& name, int width, int height, float pxPerUnit, const GlyphMaker& glyphs);

// The seat colours of the board: 0 red, 1 yellow, 2 blue, 3 green.
Color SeatColor(int seat);

}  // namespace pondra
