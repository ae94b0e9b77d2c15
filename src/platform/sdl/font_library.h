#pragma once

#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>

#include "platform/sdl/picture_painter.h"

namespace pondra {

// The DejaVu Sans faces (regular and bold, from fonts-dejavu-core) at the pixel sizes asked for.
// Without the font files the game still runs; texts are then not drawn (one warning).
class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  bool Available() const { return !regularPath_.empty(); }
  TTF_Font* Get(int pixelSize, bool bold);
  // Renders text into coverage masks, for pictures that carry a number or a letter.
  GlyphMaker Glyphs();
  void Clear();

  // Where the faces are looked for: $PONDRA_FONT_DIR, then the system's DejaVu folders.
  static std::string FindFace(const std::string& file);

 private:
  bool ttfStarted_ = false;
  std::string regularPath_;
  std::string boldPath_;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
};

}  // namespace pondra
