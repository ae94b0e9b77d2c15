#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/draw_list.h"
#include "platform/core/node.h"
#include "platform/sdl/canvas_view.h"
#include "platform/sdl/decoration_areas.h"
#include "platform/sdl/font_library.h"
#include "platform/sdl/texture_cache.h"

namespace pondra {

// What the frame shows beyond the node tree: the pressed button, the focused input field with
// its blinking caret, and the toast over the bottom of the screen.
struct FrameState {
  const Node* pressed = nullptr;
  const Node* focused = nullptr;
  bool caretOn = false;
  std::string toast;
  float toastOpacity = 0;
};

// Draws a draw list onto the renderer's current target, the canvas picture: images by picture
// name (tinted by their colour, rotated, scaled, radially filled), texts in DejaVu Sans, input
// fields with their caret, buttons pressed or greyed out, and the toast.
class FrameRenderer {
 public:
  FrameRenderer(SDL_Renderer* renderer, FontLibrary& fonts);
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // A picture decoded from PNG bytes (SDL_image), drawn by `name` from now on.
  bool AddPicture(const std::string& name, const std::string& pngBytes);
  // A new window scale: pictures and texts are remade at the new size when next drawn.
  void SetView(const CanvasView& view);
  const CanvasView& View() const { return view_; }
  void Draw(const DrawList& list, const FrameState& state);
  // Draws the frame again inside `area` (canvas picture pixels), over what is already there, so
  // that it looks exactly as the whole frame drawn afresh; returns the area drawn, which grows
  // over any stretched or turned picture that `area` cuts.
  SDL_Rect DrawInside(const DrawList& list, const FrameState& state, const SDL_Rect& area);
  // Each node marked `ambient`: how it is drawn and the canvas picture pixels it covers.
  AmbientLooks AmbientOf(const DrawList& list) const;
  // After the renderer lost its textures (device reset).
  void DropTextures();

  // Everything that changes the picture of a frame, hashed: equal signatures draw equal frames.
  // `ambient` (when given) receives the hash of the decoration apart: where and in what colour
  // the nodes marked `ambient` are drawn.
  std::uint64_t Signature(const DrawList& list, const FrameState& state, std::uint64_t* ambient = nullptr) const;
  std::size_t CachedBytes() const { return pictures_.Bytes() + texts_.Bytes(); }

 private:
  struct Look {
    float rgb = 1;
    float alpha = 1;
  };
  // The canvas picture pixels a node's box can cover, turned any way.
  SDL_Rect CoverOf(const pondra::DrawItem& item) const;
  // False when the item cannot draw anything inside `clip`.
  bool MayReach(const pondra::DrawItem& item, const SDL_Rect& clip) const;
  void DrawItem(const pondra::DrawItem& item, const FrameState& state);
  void DrawImage(const pondra::DrawItem& item, const Image& image, Look look);
  void DrawRadial(SDL_Texture* texture, const pondra::DrawItem& item, float fill, SDL_Color tint);
  // Draws `text` inside the node's box; returns the drawn width in picture pixels.
  float DrawText(const pondra::DrawItem& item, const std::string& text, const Text& style, Color color, float padding);
  // The largest pixel size from `largest` down to `smallest` at which `text` is at most `width`
  // pixels wide on one line (`smallest` when none is).
  int FittingPixelSize(const std::string& text, bool bold, int largest, int smallest, int width);
  void DrawInput(const pondra::DrawItem& item, const InputField& field, const FrameState& state, Look look);
  void DrawToast(const FrameState& state);
  // A stretched, turned or fanned copy covering these picture pixels is being drawn: noted when
  // the clip rectangle of DrawInside cuts it.
  void NoteTransformedCopy(float left, float top, float right, float bottom);
  // Copies a texture centred on `centre` at `size` (picture pixels), turned by `rotation` degrees
  // anticlockwise.
  void Blit(SDL_Texture* texture, Vec2 centre, Vec2 size, int textureW, int textureH, float rotation, SDL_RendererFlip flip);
  SDL_Texture* Picture(const std::string& name, int width, int height);
  SDL_Texture* AddedPicture(const std::string& name);  // null when `name` was not added
  Color UniformColour(const std::string& name);        // of a picture painted in one colour all over
  // `fitWidth` > 0: a text wider than that many pixels is cut and ends in "…".
  const TextureCache::Entry* TextTexture(const std::string& text, int pixelSize, bool bold, int wrapWidth, TextAlign align,
                                         int fitWidth = 0);
  SDL_Texture* FromPixels(const PixelImage& image);
  SDL_Texture* White();

  SDL_Renderer* renderer_;
  FontLibrary& fonts_;
  CanvasView view_;
  TextureCache pictures_;
  TextureCache texts_;
  SDL_Texture* white_ = nullptr;
  // The software renderer: a clip rectangle cuts stretched copies by whole source pixels.
  bool clipsByWholePixels_ = true;
  const SDL_Rect* clip_ = nullptr;  // while DrawInside draws
  std::vector<SDL_Rect> cuts_;      // the transformed copies it cut
  std::set<std::string> unknownPictures_;
  std::map<std::string, Color> uniformColours_;
  std::map<std::string, int> fittingSizes_;  // FittingPixelSize's answers
  // Downloaded pictures by name: their PNG bytes (decoded into the picture cache when drawn, so a
  // lost device or an evicted texture is decoded again) and a count that changes with each one.
  std::map<std::string, std::pair<std::string, int>> addedPictures_;
  int addedCount_ = 0;
};

}  // namespace pondra
