#include "platform/sdl/frame_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <SDL_image.h>

#include "platform/core/log.h"
#include "platform/core/platform_services.h"
#include "platform/core/utf8.h"
#include "platform/sdl/painter.h"
#include "platform/sdl/picture_painter.h"

namespace pondra {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kInputPadding = 14;  // canvas units between an input field's edge and its text

// The clamp comes before the narrowing, so a factor above 1 stops at 255 instead of wrapping; 255
// at 0.78 gives 199.
std::uint8_t Scale8(std::uint8_t v, float f) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * f, 0.0f, 255.0f))); }

SDL_Color Tint(Color c, float rgb, float alpha) {
  return {Scale8(c.r, rgb), Scale8(c.g, rgb), Scale8(c.b, rgb), Scale8(c.a, alpha)};
}

// The modulation stays on the texture, and one cached texture may serve several nodes, so it is
// set again before a copy.
void ApplyTint(SDL_Texture* t, SDL_Color c) {
  SDL_SetTextureColorMod(t, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(t, c.a);
}

// How much larger than its own size a node's pictures and texts are painted: its drawn scale, so
// a board scaled up stays sharp; a scale that is animated (a hop, a pulse) in steps of a quarter,
// so it is painted a few times, not every frame.
float PaintScale(const pondra::DrawItem& item) {
  float s = std::max(std::abs(item.transform.scale.x), std::abs(item.transform.scale.y));
  // An animated scale of 1.1 paints at 1.0 and 1.15 at 1.25; the copy to the screen makes up the
  // difference.
  if (item.node->drawScale != 1) s = std::round(s * 4) / 4;
  // The lower bound also keeps the value from being zero, as DrawText divides by it.
  return std::clamp(s, 0.25f, 8.0f);
}

// Rounds up so that a picture is not smaller than its place. The 0.01 absorbs float noise:
// 720.0001 stays 720 rather than becoming 721.
int PixelSize(float units, float scale) { return std::clamp(static_cast<int>(std::ceil(units * scale - 0.01f)), 1, 4096); }

// A running 64-bit hash over bytes. The order of the Add calls counts, so frames are comparable
// only when they are hashed in the same order.
class Hasher {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
  }
  // Hashes the raw bytes of the value, so a type with padding would give unstable results. A
  // pointer counts by its address, not by what it points to.
  template <class T>
  void Add(const T& v) {
    Bytes(&v, sizeof v);
  }
  void Add(const std::string& s) {
    // The length goes first so that neighbouring strings cannot run together: "ab" then "c"
    // differs from "a" then "bc".
    Add(s.size());
    Bytes(s.data(), s.size());
  }
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_ = 1469598103934665603ull;
};

// Where and in what colour a node is drawn: what changes when decoration moves or pulses.
void AddPlacement(Hasher& h, const pondra::DrawItem& item) {
  h.Add(item.transform.position.x);
  h.Add(item.transform.position.y);
  h.Add(item.transform.rotation);
  h.Add(item.transform.scale.x);
  h.Add(item.transform.scale.y);
  // Only the image colour counts as placement; Signature puts a text's colour into its main hash.
  if (item.node->image) h.Add(item.node->image->color);
}

std::string PictureKey(const std::string& name, int w, int h) { return name + "|" + std::to_string(w) + "x" + std::to_string(h); }
}  // namespace

FrameRenderer::FrameRenderer(SDL_Renderer* renderer, FontLibrary& fonts)
    : renderer_(renderer), fonts_(fonts), pictures_(48u << 20), texts_(16u << 20) {
  SDL_RendererInfo info{};
  clipsByWholePixels_ = SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

void FrameRenderer::SetView(const CanvasView& view) {
  if (std::abs(view.scale - view_.scale) > 1e-4f) {
    pictures_.Clear();
    texts_.Clear();
    fonts_.Clear();
    fittingSizes_.clear();
  }
  view_ = view;
}

// Drops what belongs to the SDL renderer. The PNG bytes in addedPictures_ and the open fonts stay,
// so later draws can make the textures again.
void FrameRenderer::DropTextures() {
  pictures_.Clear();
  texts_.Clear();
  if (white_) SDL_DestroyTexture(white_);
  white_ = nullptr;
}

// Returns nullptr for an empty image or when SDL cannot make the texture. The pixels are copied,
// so the image may go away afterwards.
SDL_Texture* FrameRenderer::FromPixels(const PixelImage& image) {
  if (image.Empty()) return nullptr;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image.Width(), image.Height());
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, image.Bytes(), image.Pitch());
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

// Made on first use, and tried again on the next call if that failed, so callers must accept
// nullptr.
SDL_Texture* FrameRenderer::White() {
  if (!white_) {
    PixelImage one(1, 1);
    one.Set(0, 0, Color::White());
    white_ = FromPixels(one);
    if (white_) SDL_SetTextureScaleMode(white_, SDL_ScaleModeNearest);
  }
  return white_;
}

bool FrameRenderer::AddPicture(const std::string& name, const std::string& pngBytes) {
  if (!LooksLikePng(pngBytes)) return false;
  SDL_RWops* bytes = SDL_RWFromConstMem(pngBytes.data(), static_cast<int>(pngBytes.size()));
  // Decoded here only to find out at once whether the bytes can be read; the surface is thrown
  // away and AddedPicture makes the texture when it is first drawn. The 1 lets SDL_image close the
  // stream, even on failure.
  SDL_Surface* surface = bytes ? IMG_LoadTyped_RW(bytes, 1, "PNG") : nullptr;
  if (!surface) {
    LogWarning("picture '" + name + "' cannot be read: " + std::string(IMG_GetError()));
    return false;
  }
  SDL_FreeSurface(surface);
  // The running number becomes part of the texture's key, so a picture added again under the same
  // name does not find the old texture.
  addedPictures_[name] = {pngBytes, ++addedCount_};
  return true;
}

SDL_Texture* FrameRenderer::AddedPicture(const std::string& name) {
  auto it = addedPictures_.find(name);
  if (it == addedPictures_.end()) return nullptr;
  const std::string key = "png#" + std::to_string(it->second.second) + "|" + name;
  if (const auto* hit = pictures_.Find(key)) return hit->texture;
  const std::string& png = it->second.first;
  // The stream reads straight from the stored bytes without copying them, so the entry must stay
  // unchanged until the load is done.
  SDL_RWops* bytes = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
  SDL_Texture* texture = bytes ? IMG_LoadTextureTyped_RW(renderer_, bytes, 1, "PNG") : nullptr;
  if (!texture) return nullptr;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  int w = 0, h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
  return pictures_.Insert(key, texture, w, h).texture;
}

SDL_Texture* FrameRenderer::Picture(const std::string& name, int width, int height) {
  std::string key = PictureKey(name, width, height);
  // Width and height are part of the key, so one picture shown at two sizes is painted and kept
  // twice.
  if (const auto* hit = pictures_.Find(key)) return hit->texture;
  PixelImage image = PaintPicture(name, width, height, view_.scale, fonts_.Glyphs());
  return pictures_.Insert(key, FromPixels(image), width, height).texture;
}

Color FrameRenderer::UniformColour(const std::string& name) {
  auto it = uniformColours_.find(name);
  if (it == uniformColours_.end())
    it = uniformColours_.emplace(name, PaintPicture(name, 1, 1, view_.scale, fonts_.Glyphs()).At(0, 0)).first;
  return it->second;
}

const TextureCache::Entry* FrameRenderer::TextTexture(const std::string& text, int pixelSize, bool bold, int wrapWidth,
                                                      TextAlign align, int fitWidth) {
  std::string key = std::to_string(pixelSize) + (bold ? "b" : "r") + std::to_string(wrapWidth) + "a" +
                    std::to_string(static_cast<int>(align)) + "f" + std::to_string(fitWidth) + "|" + text;
  if (const auto* hit = texts_.Find(key)) return hit;
  TTF_Font* font = fonts_.Get(pixelSize, bold);
  SDL_Surface* surface = nullptr;
  if (font) {
    std::string shown = text;
    if (fitWidth > 0)
      shown = EllipsizeToWidth(text, fitWidth, [font](const std::string& s) {
        int w = 0, h = 0;
        return TTF_SizeUTF8(font, s.c_str(), &w, &h) == 0 ? w : 0;
      });
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                              : TTF_WRAPPED_ALIGN_CENTER);
    if (!shown.empty())
      surface = TTF_RenderUTF8_Blended_Wrapped(font, shown.c_str(), SDL_Color{255, 255, 255, 255},
                                               static_cast<Uint32>(std::max(wrapWidth, 0)));
  }
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
  if (surface) {
    texture = SDL_CreateTextureFromSurface(renderer_, surface);
    w = surface->w;
    h = surface->h;
    SDL_FreeSurface(surface);
    if (texture) {
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    }
  }
  return &texts_.Insert(key, texture, w, h);
}

// Items are painted in list order, later ones over earlier ones, and the toast comes last to lie
// on top.
void FrameRenderer::Draw(const DrawList& list, const FrameState& state) {
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  for (const auto& item : list.items) DrawItem(item, state);
  DrawToast(state);
}

SDL_Rect FrameRenderer::DrawInside(const DrawList& list, const FrameState& state, const SDL_Rect& area) {
  // A stretched or turned copy that the area cuts is not drawn by SDL's software renderer as the
  // same part of the whole would be (it clips the source by whole pixels), so the area grows
  // over each such copy until it holds all of them, and it is drawn again.
  SDL_Rect clip = area;
  for (;;) {
    cuts_.clear();
    clip_ = &clip;
    SDL_RenderSetClipRect(renderer_, &clip);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer_, &clip);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    // Pictures wholly outside the area are not even looked up: most of the board, for a bob.
    for (const auto& item : list.items)
      if (MayReach(item, clip)) DrawItem(item, state);
    DrawToast(state);
    clip_ = nullptr;
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (cuts_.empty()) return clip;
    for (const SDL_Rect& cut : cuts_) SDL_UnionRect(&clip, &cut, &clip);
  }
}

void FrameRenderer::NoteTransformedCopy(float left, float top, float right, float bottom) {
  if (!clip_ || !clipsByWholePixels_) return;
  const SDL_Rect canvas{0, 0, view_.width, view_.height};
  auto x0 = static_cast<int>(std::floor(left)), y0 = static_cast<int>(std::floor(top));
  SDL_Rect copy{x0, y0, static_cast<int>(std::ceil(right)) + 1 - x0, static_cast<int>(std::ceil(bottom)) + 1 - y0};
  SDL_Rect shown, inside;
  if (!SDL_IntersectRect(&copy, &canvas, &shown) || !SDL_IntersectRect(&shown, clip_, &inside)) return;
  if (!SDL_RectEquals(&inside, &shown)) cuts_.push_back(shown);
}

SDL_Rect FrameRenderer::CoverOf(const pondra::DrawItem& item) const {
  const Node& n = *item.node;
  Vec2 c = view_.CanvasToPicture(item.transform.position);
  // Half the diagonal covers any rotation; a pixel more for the smoothing at the edges.
  float w = n.size.x * std::abs(item.transform.scale.x), h = n.size.y * std::abs(item.transform.scale.y);
  // A 30 x 40 node at scale 1 has a diagonal of 50, so r is 27; centred on pixel (100, 100) it
  // covers 54 x 54 pixels from (73, 73).
  float r = std::sqrt(w * w + h * h) / 2 * view_.scale + 2;
  auto left = static_cast<int>(std::floor(c.x - r)), top = static_cast<int>(std::floor(c.y - r));
  return SDL_Rect{left, top, static_cast<int>(std::ceil(c.x + r)) - left, static_cast<int>(std::ceil(c.y + r)) - top};
}

// May say yes too often, which only costs a draw; a wrong no would leave a hole in the repainted
// area.
bool FrameRenderer::MayReach(const pondra::DrawItem& item, const SDL_Rect& clip) const {
  const Node& n = *item.node;
  // A text may run past its box, and the backdrop is drawn as large as the canvas.
  if (n.text || n.inputField || (n.image && n.image->picture == "backdrop")) return true;
  SDL_Rect cover = CoverOf(item);
  return SDL_HasIntersection(&cover, &clip);
}

AmbientLooks FrameRenderer::AmbientOf(const DrawList& list) const {
  AmbientLooks looks;
  for (const auto& item : list.items) {
    const Node& n = *item.node;
    if (!n.ambient) continue;
    Hasher h;
    // The same placement fields as in Signature, so movement that changes its ambient hash also
    // shows up when two sets of looks are compared.
    AddPlacement(h, item);
    looks[&n] = AmbientLook{h.Value(), CoverOf(item)};
  }
  return looks;
}

void FrameRenderer::DrawItem(const pondra::DrawItem& item, const FrameState& state) {
  const Node& node = *item.node;
  Look look;
  if (node.button) {
    if (!node.button->interactable) {
      // A button that is off and does not fade keeps its normal look, and it never shows as
      // pressed.
      if (node.button->fadesWhenOff) look = {0.78f, 0.55f};
    } else if (state.pressed == &node) {
      look = {0.8f, 1};
    }
  }
  // The image goes first so that the text lies on it. For an input field, the node's text serves
  // only as the style for DrawInput.
  if (node.image) DrawImage(item, *node.image, look);
  if (node.inputField) {
    DrawInput(item, *node.inputField, state, look);
  } else if (node.text && !node.text->text.empty()) {
    Color c = node.text->color;
    c = {Scale8(c.r, look.rgb), Scale8(c.g, look.rgb), Scale8(c.b, look.rgb), Scale8(c.a, look.alpha)};
    DrawText(item, node.text->text, *node.text, c, 0);
  }
}

void FrameRenderer::DrawImage(const pondra::DrawItem& item, const Image& image, Look look) {
  const Node& node = *item.node;
  if (image.fillAmount <= 0 || node.size.x <= 0 || node.size.y <= 0) return;
  // Pictures are made at the size they are drawn on this screen (see PaintScale).
  float paint = PaintScale(item);
  int pw = PixelSize(node.size.x * paint, view_.scale);
  int ph = PixelSize(node.size.y * paint, view_.scale);
  SDL_Texture* texture = nullptr;
  std::optional<Color> uniform;  // the colour of a picture that has one all over (the backdrop)
  if (!image.picture.empty()) {
    if (SDL_Texture* added = AddedPicture(image.picture)) {
      texture = added;
    } else if (const PictureInfo* info = FindPicture(image.picture)) {
      if (info->uniform)
        uniform = UniformColour(image.picture);
      else
        texture = Picture(image.picture, pw, ph);
    } else if (unknownPictures_.insert(image.picture).second) {
      LogWarning("window: no picture named '" + image.picture + "'; drawn as a plain rectangle");
    }
  }
  if (!texture && !uniform) uniform = Color::White();  // a plain rectangle
  SDL_Color tint = Tint(image.color, look.rgb, look.alpha);
  Vec2 c = view_.CanvasToPicture(item.transform.position);
  float w = node.size.x * view_.scale * std::abs(item.transform.scale.x);
  float h = node.size.y * view_.scale * std::abs(item.transform.scale.y);
  if (image.picture == "backdrop") {  // the whole canvas, as wide and as tall as it is
    w = std::max(w, static_cast<float>(view_.width));
    h = std::max(h, static_cast<float>(view_.height));
  }
  if (uniform && image.fillAmount >= 1 && item.transform.rotation == 0) {
    // A fill, not a tiny picture stretched: SDL's software renderer copies a stretched picture
    // into a small clip rectangle by whole source pixels, none at all of a 2-pixel one (the
    // backdrop left undimmed where decoration is drawn again). Opaque, it is a fill without
    // blending, which that renderer does slowly (the full-screen backgrounds).
    const SDL_Color drawn{Scale8(uniform->r, tint.r / 255.0f), Scale8(uniform->g, tint.g / 255.0f),
                          Scale8(uniform->b, tint.b / 255.0f), Scale8(uniform->a, tint.a / 255.0f)};
    SDL_SetRenderDrawBlendMode(renderer_, drawn.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, drawn.r, drawn.g, drawn.b, drawn.a);
    SDL_FRect rect{c.x - w / 2, c.y - h / 2, w, h};
    SDL_RenderFillRectF(renderer_, &rect);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return;
  }
  if (uniform) texture = *uniform == Color::White() ? White() : Picture(image.picture, 2, 2);
  if (!texture) return;
  if (image.fillAmount < 1) {
    DrawRadial(texture, item, image.fillAmount, tint);
    return;
  }
  int flip = (item.transform.scale.x < 0 ? SDL_FLIP_HORIZONTAL : 0) | (item.transform.scale.y < 0 ? SDL_FLIP_VERTICAL : 0);
  ApplyTint(texture, tint);
  Blit(texture, c, {w, h}, pw, ph, item.transform.rotation, static_cast<SDL_RendererFlip>(flip));
}

void FrameRenderer::Blit(SDL_Texture* texture, Vec2 centre, Vec2 size, int textureW, int textureH, float rotation,
                         SDL_RendererFlip flip) {
  if (rotation == 0 && flip == SDL_FLIP_NONE) {
    // Unscaled pictures land on whole pixels at their own size: sharp, and the cheapest copy.
    if (std::abs(size.x - textureW) < 1 && std::abs(size.y - textureH) < 1) {
      SDL_Rect dst{static_cast<int>(std::lround(centre.x - textureW / 2.0f)),
                   static_cast<int>(std::lround(centre.y - textureH / 2.0f)), textureW, textureH};
      SDL_RenderCopy(renderer_, texture, nullptr, &dst);
      return;
    }
    SDL_FRect dst{centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y};
    NoteTransformedCopy(dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
    return;
  }
  SDL_FRect dst{centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y};
  float reach = std::sqrt(size.x * size.x + size.y * size.y) / 2;  // turned any way
  NoteTransformedCopy(centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach);
  SDL_RenderCopyExF(renderer_, texture, nullptr, &dst, -rotation, nullptr, flip);
}

void FrameRenderer::DrawRadial(SDL_Texture* texture, const pondra::DrawItem& item, float fill, SDL_Color tint) {
  // The filled part runs clockwise from the top: a fan from the centre to the box's edge.
  const Node& node = *item.node;
  float hw = node.size.x / 2, hh = node.size.y / 2;
  float end = std::clamp(fill, 0.0f, 1.0f) * 360;
  auto edgePoint = [&](float deg) {
    float a = deg * kDegToRad;
    float dx = std::sin(a), dy = std::cos(a);
    float t = std::min(std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e9f, std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e9f);
    return Vec2{dx * t, dy * t};
  };
  std::vector<Vec2> rim{edgePoint(0)};
  float cornerDeg = std::atan2(hw, hh) / kDegToRad;
  for (float corner : {cornerDeg, 180 - cornerDeg, 180 + cornerDeg, 360 - cornerDeg})
    if (corner < end) rim.push_back(edgePoint(corner));
  rim.push_back(edgePoint(end));

  float r = item.transform.rotation * kDegToRad;
  Vec2 sc = item.transform.scale;
  auto toVertex = [&](Vec2 local) {
    Vec2 s{local.x * sc.x, local.y * sc.y};
    Vec2 canvas{item.transform.position.x + s.x * std::cos(r) - s.y * std::sin(r),
                item.transform.position.y + s.x * std::sin(r) + s.y * std::cos(r)};
    Vec2 px = view_.CanvasToPicture(canvas);
    SDL_Vertex v;
    v.position = {px.x, px.y};
    v.color = tint;
    v.tex_coord = {local.x / node.size.x + 0.5f, 0.5f - local.y / node.size.y};
    return v;
  };
  std::vector<SDL_Vertex> vertices{toVertex({0, 0})};
  for (auto p : rim) vertices.push_back(toVertex(p));
  std::vector<int> indices;
  for (int i = 1; i + 1 < static_cast<int>(vertices.size()); ++i) indices.insert(indices.end(), {0, i, i + 1});
  // (SDL's software renderer draws some fans, a quarter filled, as a stretched copy.)
  auto [minX, maxX] = std::minmax_element(vertices.begin(), vertices.end(),
                                          [](const SDL_Vertex& a, const SDL_Vertex& b) { return a.position.x < b.position.x; });
  auto [minY, maxY] = std::minmax_element(vertices.begin(), vertices.end(),
                                          [](const SDL_Vertex& a, const SDL_Vertex& b) { return a.position.y < b.position.y; });
  NoteTransformedCopy(minX->position.x, minY->position.y, maxX->position.x, maxY->position.y);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                     static_cast<int>(indices.size()));
}

float FrameRenderer::DrawText(const pondra::DrawItem& item, const std::string& text, const Text& style, Color color,
                              float padding) {
  const Node& node = *item.node;
  // Made at the size it is drawn (see PaintScale), so a text on a scaled board stays sharp.
  float paint = node.inputField ? 1.0f : PaintScale(item);
  int pixelSize = std::max(1, static_cast<int>(std::lround(style.fontSize * view_.scale * paint)));
  float boxW = std::max(0.0f, node.size.x - 2 * padding) * view_.scale * paint;
  if (!style.wrap && style.shrinkTo > 0 && style.shrinkTo < style.fontSize) {
    int smallest = std::max(1, static_cast<int>(std::lround(style.shrinkTo * view_.scale * paint)));
    pixelSize = FittingPixelSize(text, style.bold, pixelSize, smallest, static_cast<int>(boxW));
  }
  int wrap = style.wrap ? std::max(1, static_cast<int>(boxW)) : 0;
  int fit = !style.wrap && style.ellipsize ? std::max(1, static_cast<int>(boxW)) : 0;
  const TextureCache::Entry* t = TextTexture(text, pixelSize, style.bold, wrap, style.align, fit);
  if (!t || !t->texture) return 0;
  // Where the text sits in the node's box (picture pixels, from the box centre, y down).
  float dx = 0;
  if (style.align == TextAlign::Left) dx = -boxW / 2 + t->width / 2.0f;
  if (style.align == TextAlign::Right) dx = boxW / 2 - t->width / 2.0f;
  float r = item.transform.rotation * kDegToRad;
  Vec2 sc{std::abs(item.transform.scale.x) / paint, std::abs(item.transform.scale.y) / paint};
  Vec2 offset{dx * sc.x, 0};
  Vec2 c = view_.CanvasToPicture(item.transform.position);
  // Rotation is anticlockwise on the canvas, and the picture's y axis points down.
  Vec2 centre{c.x + offset.x * std::cos(r) + offset.y * std::sin(r), c.y - offset.x * std::sin(r) + offset.y * std::cos(r)};
  ApplyTint(t->texture, SDL_Color{color.r, color.g, color.b, color.a});
  Blit(t->texture, centre, {t->width * sc.x, t->height * sc.y}, t->width, t->height, item.transform.rotation, SDL_FLIP_NONE);
  return static_cast<float>(t->width);
}

int FrameRenderer::FittingPixelSize(const std::string& text, bool bold, int largest, int smallest, int width) {
  std::string key =
      std::to_string(largest) + (bold ? "b" : "r") + std::to_string(smallest) + "w" + std::to_string(width) + "|" + text;
  if (auto it = fittingSizes_.find(key); it != fittingSizes_.end()) return it->second;
  auto widthAt = [&](int size) {
    TTF_Font* font = fonts_.Get(size, bold);
    int w = 0, h = 0;
    return font && TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 ? w : 0;
  };
  int size = largest;
  if (int w = widthAt(size); w > width) {
    // Widths grow about in proportion to the size: start from that guess, then step to the answer.
    size = std::clamp(static_cast<int>(static_cast<float>(largest) * static_cast<float>(width) / static_cast<float>(w)), smallest,
                      largest - 1);
    while (size > smallest && widthAt(size) > width) --size;
    while (size + 1 < largest && widthAt(size + 1) <= width) ++size;
  }
  if (fittingSizes_.size() >= 512) fittingSizes_.clear();  // a bound for texts that change often
  fittingSizes_[key] = size;
  return size;
}

void FrameRenderer::DrawInput(const pondra::DrawItem& item, const InputField& field, const FrameState& state, Look look) {
  const Node& node = *item.node;
  Text style = node.text.value_or(Text{});
  // A field whose node has no text style falls back to the default one, aligned left.
  if (!node.text) style.align = TextAlign::Left;
  style.wrap = false;
  bool placeholder = field.text.empty();
  Color c = style.color;
  float alpha = look.alpha * (placeholder ? 0.45f : 1.0f);
  c = {Scale8(c.r, look.rgb), Scale8(c.g, look.rgb), Scale8(c.b, look.rgb), Scale8(c.a, alpha)};
  std::string dots;
  if (field.password && !placeholder)
    for (std::size_t i = 0, n = Utf8Length(field.text); i < n; ++i) dots += "\u2022";
  const std::string& shown = placeholder ? field.placeholder : field.password ? dots : field.text;
  float width = shown.empty() ? 0 : DrawText(item, shown, style, c, kInputPadding);
  // The placeholder is not typed text, so the caret stands where typing would begin.
  if (placeholder) width = 0;
  if (state.focused != &node || !state.caretOn) return;
  float boxW = std::max(0.0f, node.size.x - 2 * kInputPadding) * view_.scale;
  // The caret goes to the end of the text. With a box of 300 and a text of 120 pixels that is -30
  // from the centre when aligned left, 60 when centred and 150 when aligned right.
  float x = style.align == TextAlign::Left ? -boxW / 2 + width : style.align == TextAlign::Right ? boxW / 2 : width / 2;
  Vec2 sc{std::abs(item.transform.scale.x), std::abs(item.transform.scale.y)};
  Vec2 centre = view_.CanvasToPicture(item.transform.position);
  float caretH = style.fontSize * view_.scale * 1.15f * sc.y;
  float caretW = std::max(2.0f, 2.5f * view_.scale);
  SDL_FRect caret{centre.x + x * sc.x + 1, centre.y - caretH / 2, caretW, caretH};
  // DrawImage may have left the renderer's draw mode without blending, and the caret's colour can
  // be translucent.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, style.color.r, style.color.g, style.color.b, Scale8(style.color.a, look.alpha));
  SDL_RenderFillRectF(renderer_, &caret);
}

void FrameRenderer::DrawToast(const FrameState& state) {
  if (state.toast.empty() || state.toastOpacity <= 0) return;
  Text style;
  style.fontSize = 26;
  int pixelSize = std::max(1, static_cast<int>(std::lround(style.fontSize * view_.scale)));
  const TextureCache::Entry* t =
      TextTexture(state.toast, pixelSize, false, static_cast<int>(560 * view_.scale), TextAlign::Center);
  if (!t || !t->texture) return;
  float padX = 28 * view_.scale, padY = 16 * view_.scale;
  int bw = static_cast<int>(std::ceil(t->width + 2 * padX)), bh = static_cast<int>(std::ceil(t->height + 2 * padY));
  std::string key = PictureKey("#toast", bw, bh);
  SDL_Texture* back = nullptr;
  if (const auto* hit = pictures_.Find(key)) {
    back = hit->texture;
  } else {
    PixelImage pill(bw, bh);
    Painter p(pill, view_.scale);
    Vec2 e = p.HalfExtent();
    p.RoundRect({0, 0}, e, std::min(e.y, 30.0f),
                Paint::Solid({32, 36, 40, 250}) /* nearly opaque: the text under it must not show through */);
    pill.BleedEdges();
    back = pictures_.Insert(key, FromPixels(pill), bw, bh).texture;
  }
  Vec2 c = view_.CanvasToPicture({0, -view_.unitsTall / 2 + 170});
  const float shown = std::clamp(state.toastOpacity, 0.0f, 1.0f);
  auto alpha = static_cast<std::uint8_t>(std::lround(255 * shown));
  // The pill is never see-through (what lies under it would read through its text): it grows
  // in and out instead of fading, and only the text on it fades.
  const float grow = 0.85f + 0.15f * shown;
  if (back) {
    SDL_SetTextureAlphaMod(back, 255);
    SDL_FRect dst{c.x - bw * grow / 2, c.y - bh * grow / 2, bw * grow, bh * grow};
    SDL_RenderCopyF(renderer_, back, nullptr, &dst);
  }
  ApplyTint(t->texture, SDL_Color{255, 255, 255, alpha});
  SDL_FRect dst{c.x - t->width * grow / 2, c.y - t->height * grow / 2, t->width * grow, t->height * grow};
  SDL_RenderCopyF(renderer_, t->texture, nullptr, &dst);
}

std::uint64_t FrameRenderer::Signature(const DrawList& list, const FrameState& state, std::uint64_t* ambient) const {
  Hasher h;
  Hasher decoration;
  h.Add(view_.width);
  h.Add(view_.height);
  for (const auto& item : list.items) {
    const Node& n = *item.node;
    h.Add(&n);
    AddPlacement(ambient && n.ambient ? decoration : h, item);
    h.Add(n.size.x);
    h.Add(n.size.y);
    if (n.image) {
      h.Add(n.image->picture);
      h.Add(n.image->fillAmount);
    }
    if (n.text) {
      h.Add(n.text->text);
      h.Add(n.text->fontSize);
      h.Add(n.text->color);
      h.Add(static_cast<int>(n.text->align));
      h.Add(n.text->wrap);
      h.Add(n.text->bold);
      h.Add(n.text->ellipsize);
      h.Add(n.text->shrinkTo);
    }
    if (n.button) h.Add(n.button->interactable);
    if (n.inputField) {
      h.Add(n.inputField->text);
      h.Add(n.inputField->placeholder);
    }
  }
  h.Add(state.pressed);
  h.Add(state.focused);
  h.Add(state.caretOn);
  h.Add(state.toast);
  h.Add(static_cast<int>(state.toastOpacity * 64));
  if (ambient) *ambient = decoration.Value();
  return h.Value();
}

}  // namespace pondra
