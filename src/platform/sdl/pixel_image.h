#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/math_types.h"

namespace pondra {

// An RGBA picture in memory (8 bits per channel, straight alpha, top row first). The pictures
// of the window are painted into these at start-up and then handed to the renderer.
class PixelImage {
 public:
  PixelImage() = default;
  PixelImage(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  const std::uint8_t* Bytes() const { return bytes_.data(); }
  std::uint8_t* Bytes() { return bytes_.data(); }
  int Pitch() const { return width_ * 4; }

  Color At(int x, int y) const;
  void Set(int x, int y, Color c);
  // Lays `c` over the pixel with `coverage` (0..1) of its alpha: the "over" operator.
  void Blend(int x, int y, Color c, float coverage);
  // Gives fully transparent pixels the colour of a drawn neighbour (alpha stays 0), so that
  // filtering when the picture is scaled never pulls dark fringes into its edges.
  void BleedEdges();

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// A one-channel coverage mask (a rendered piece of text, for stamping into pictures).
struct AlphaMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;
};

}  // namespace pondra
