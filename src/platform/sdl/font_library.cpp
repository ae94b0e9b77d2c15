/*
 * Finds the two font faces, opens them at the sizes asked for and keeps the open fonts for reuse.
 * The constructor settles the paths, and Get opens a font on first use. If the font renderer
 * cannot start or the regular face is missing, the regular path stays empty and Get answers
 * nullptr, which callers take as no text.
 */
#include "platform/sdl/font_library.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/core/log.h"

namespace pondra {

std::string FontLibrary::FindFace(const std::string& file) {
  std::vector<std::filesystem::path> folders;
  if (const char* dir = std::getenv("PONDRA_FONT_DIR"); dir && *dir) folders.emplace_back(dir);
  folders.emplace_back("/usr/share/fonts/truetype/dejavu");
  folders.emplace_back("/usr/share/fonts/dejavu");
  folders.emplace_back("/usr/local/share/fonts/dejavu");
  for (auto& folder : folders) {
    // The error_code overload makes an unreadable folder count as not found instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / file, ec)) return (folder / file).string();
  }
  return "";
}

FontLibrary::FontLibrary() {
  // Only the instance that started SDL_ttf shuts it down again; ttfStarted_ remembers this for the
  // destructor.
  if (TTF_WasInit() == 0) {
    if (TTF_Init() != 0) {
      LogWarning(std::string("fonts: cannot start the font renderer: ") + TTF_GetError() + "; texts are not drawn");
      return;
    }
    ttfStarted_ = true;
  }
  regularPath_ = FindFace("DejaVuSans.ttf");
  boldPath_ = FindFace("DejaVuSans-Bold.ttf");
  // Without a bold face, bold text is drawn with the regular one.
  if (boldPath_.empty()) boldPath_ = regularPath_;
  if (regularPath_.empty()) LogWarning("fonts: DejaVuSans.ttf not found (install fonts-dejavu-core); texts are not drawn");
}

FontLibrary::~FontLibrary() {
  // Fonts have to be closed before TTF_Quit.
  Clear();
  if (ttfStarted_) TTF_Quit();
}

void FontLibrary::Clear() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
}

// The font stays owned by the library. A later Get may clear the whole set, so use the pointer at
// once and do not keep it.
TTF_Font* FontLibrary::Get(int pixelSize, bool bold) {
  if (!Available() || pixelSize <= 0) return nullptr;
  pixelSize = std::min(pixelSize, 512);
  auto key = std::make_pair(pixelSize, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  // Sizes come from the templates and the window scale; keep the set bounded.
  if (fonts_.size() > 48) Clear();
  TTF_Font* font = TTF_OpenFont((bold ? boldPath_ : regularPath_).c_str(), pixelSize);
  if (!font) {
    LogWarning(std::string("fonts: cannot open DejaVu Sans at ") + std::to_string(pixelSize) + " px: " + TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  fonts_[key] = font;
  return font;
}

namespace {
// Cuts a mask down to the box its ink covers, so that centring it centres the glyphs.
AlphaMask TrimToInk(const AlphaMask& in) {
  // The box starts inside out, so the first pixel with ink sets all four sides, and x1 still at -1
  // means there was no ink. Alpha up to 8 counts as empty, which drops the faintest smoothing.
  int x0 = in.width, y0 = in.height, x1 = -1, y1 = -1;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      if (in.alpha[static_cast<std::size_t>(y) * in.width + x] > 8) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  AlphaMask out;
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.alpha[static_cast<std::size_t>(y) * out.width + x] = in.alpha[static_cast<std::size_t>(y + y0) * in.width + x + x0];
  return out;
}
}  // namespace

// The returned function holds this library's address and must not outlive it. It yields an empty
// mask when there is no font, no text or no surface.
GlyphMaker FontLibrary::Glyphs() {
  return [this](const std::string& text, int pixelHeight, bool bold) {
    AlphaMask mask;
    // The digits of DejaVu Sans are about 0.73 of the font's pixel size tall.
    TTF_Font* font = Get(std::max(1, static_cast<int>(pixelHeight / 0.73f)), bold);
    if (!font || text.empty()) return mask;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return mask;
    // In RGBA32 the bytes lie in the order R, G, B, A on any machine, so byte 3 of each pixel
    // below is its coverage. Rows are stepped by pitch, as they may be padded.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return mask;
    mask.width = surface->w;
    mask.height = surface->h;
    mask.alpha.resize(static_cast<std::size_t>(mask.width) * mask.height);
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
      for (int x = 0; x < surface->w; ++x) mask.alpha[static_cast<std::size_t>(y) * mask.width + x] = row[x * 4 + 3];
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return TrimToInk(mask);
  };
}

}  // namespace pondra
