/*
 * Stores and mixes straight-alpha RGBA pixels in one row-by-row byte array, four bytes a pixel.
 * Shapes are laid on with Blend, and BleedEdges is meant to run once drawing is done. Pixel access
 * is bounds-checked: reads outside give transparent black and writes outside are ignored, so
 * shapes may overhang the image.
 */
#include "platform/sdl/pixel_image.h"

#include <algorithm>
#include <cmath>

namespace pondra {

// Negative sizes become 0. The buffer is sized from the clamped members, which works because they
// are declared before it.
PixelImage::PixelImage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), bytes_(static_cast<std::size_t>(width_) * height_ * 4, 0) {}

Color PixelImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  const std::uint8_t* p = &bytes_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void PixelImage::Set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = &bytes_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

void PixelImage::Blend(int x, int y, Color c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = &bytes_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  if (coverage >= 1 && c.a == 255) {  // the inside of an opaque shape: no mixing to do
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
    return;
  }
  float sa = std::clamp(coverage, 0.0f, 1.0f) * (c.a / 255.0f);
  if (sa <= 0) return;
  float da = p[3] / 255.0f;
  // With `sa` above 0 this is too, so the division below is defined. Half coverage of an opaque
  // colour on an empty pixel gives 0.5: the colour stays undimmed and alpha becomes 128.
  float oa = sa + da * (1 - sa);
  auto channel = [&](std::uint8_t s, std::uint8_t d) {
    float v = (s * sa + d * da * (1 - sa)) / oa;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  };
  p[0] = channel(c.r, p[0]);
  p[1] = channel(c.g, p[1]);
  p[2] = channel(c.b, p[2]);
  p[3] = static_cast<std::uint8_t>(std::lround(oa * 255.0f));
}

void PixelImage::BleedEdges() {
  std::vector<std::uint8_t> source = bytes_;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
      if (source[i + 3] != 0) continue;
      int r = 0, g = 0, b = 0, n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width_ || ny >= height_) continue;
          std::size_t j = (static_cast<std::size_t>(ny) * width_ + nx) * 4;
          // Only drawn pixels contribute, so colour spreads by a single pixel.
          if (source[j + 3] == 0) continue;
          r += source[j];
          g += source[j + 1];
          b += source[j + 2];
          ++n;
        }
      if (n == 0) continue;
      bytes_[i] = static_cast<std::uint8_t>(r / n);
      bytes_[i + 1] = static_cast<std::uint8_t>(g / n);
      bytes_[i + 2] = static_cast<std::uint8_t>(b / n);
    }
  }
}

}  // namespace pondra
