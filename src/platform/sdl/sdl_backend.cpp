#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/core/draw_list.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/sdl/font_library.h"
#include "platform/sdl/frame_renderer.h"
#include "platform/sdl/picture_painter.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/toast_overlay.h"

namespace pondra {

namespace {

// The keys a person plays a match with (the board's keyboard play reads them by these names).
const char* PlayKeyName(SDL_Keycode key) {
  switch (key) {
    case SDLK_SPACE: return "space";
    case SDLK_1:
    case SDLK_KP_1: return "1";
    case SDLK_2:
    case SDLK_KP_2: return "2";
    case SDLK_3:
    case SDLK_KP_3: return "3";
    case SDLK_4:
    case SDLK_KP_4: return "4";
    case SDLK_LEFT: return "left";
    case SDLK_RIGHT: return "right";
    case SDLK_UP: return "up";
    case SDLK_DOWN: return "down";
    case SDLK_F1: return "f1";
    default: return nullptr;
  }
}
constexpr SDL_Color kBars{16, 20, 24, 255};
constexpr double kCaretBlinkSeconds = 0.53;
constexpr double kAmbientFrameSeconds = 1.0 / 15;  // decoration alone is drawn at most 15 times a second

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
// A graphics card the desktop can draw with. Without one, OpenGL would be drawn by the processor
// (Mesa's llvmpipe), which holds some 60 MB more memory than SDL's software renderer for no gain.
bool HasGraphicsDevice() {
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", ec);
}

// True when the renderer's OpenGL is a software rasterizer (Mesa's llvmpipe or softpipe).
bool OnSoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* name = getString(0x1F01);  // GL_RENDERER
  std::string text = name ? reinterpret_cast<const char*>(name) : "";
  return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
         text.find("Software Rasterizer") != std::string::npos;
}
// The window's icon: the red token 1, as on the board.
void SetIcon(SDL_Window* window, FontLibrary& fonts) {
  PixelImage icon = PaintPicture("token_red_1", 64, 64, 1, fonts.Glyphs());
  if (icon.Empty()) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(icon.Bytes(), icon.Width(), icon.Height(), 32, icon.Pitch(), SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}
}  // namespace

bool IsOpenableUrl(const std::string& url) {
  if (url.empty() || url.size() > 2048) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  std::string lower = Lower(url);
  for (const char* scheme : {"https://", "http://", "mailto:"})
    if (lower.rfind(scheme, 0) == 0 && lower.size() > std::char_traits<char>::length(scheme)) return true;
  // A picture the game saved (the shared screenshot): an existing PNG file, nothing else.
  if (lower.rfind("file:///", 0) == 0 && lower.size() > 12 && lower.compare(lower.size() - 4, 4, ".png") == 0) {
    std::error_code ec;
    return std::filesystem::is_regular_file(url.substr(7), ec);
  }
  return false;
}

struct SdlBackend::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* canvas = nullptr;  // the frame, drawn once per change and shown letterboxed
  std::unique_ptr<FontLibrary> fonts;
  std::unique_ptr<FrameRenderer> frames;
  std::unique_ptr<SdlAudio> audio;
  ToastOverlay toasts;
  World* world = nullptr;
  CanvasView view;
  bool closed = false;
  bool quitAsked = false;
  bool canvasStale = true;  // the canvas must be drawn again whatever the signature says
  bool windowStale = true;  // the window must be presented again
  std::uint64_t lastSignature = 0;
  std::uint64_t lastAmbient = 0;
  double lastAmbientDraw = -1;  // game time of the last frame drawn
  AmbientLooks lastLooks;       // the decoration as last drawn
  // The software renderer draws into the window's own picture, which keeps what it was last
  // shown: a present after decoration alone then copies only the canvas areas drawn again.
  bool keepsWindowPicture = false;
  bool presentAll = true;            // the whole canvas must be copied at the next present
  std::vector<SDL_Rect> drawnAreas;  // canvas areas drawn since the last present
  int framesDrawn = 0;
  int quietFrames = 0;  // frames in a row without a full draw
  bool firstFrameReported = false;
  Uint64 openedAt = 0;
  std::weak_ptr<Node> pressed;
  std::vector<std::pair<std::string, std::function<void(bool)>>> shots;

  void UpdateView() {
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(renderer, &pw, &ph);
    CanvasView next = CanvasView::Fit(pw, ph);
    bool sizeChanged = next.width != view.width || next.height != view.height || !canvas;
    view = next;
    frames->SetView(view);
    if (sizeChanged) {
      if (canvas) SDL_DestroyTexture(canvas);
      canvas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, view.width, view.height);
      if (!canvas) LogError(std::string("window: cannot make the canvas picture: ") + SDL_GetError());
    }
    canvasStale = windowStale = presentAll = true;
  }

  // Window points (mouse coordinates) to drawable pixels: different on HiDPI screens.
  Vec2 PointsToPixels(float x, float y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window, &ww, &wh);
    return {x * view.outputWidth / std::max(ww, 1), y * view.outputHeight / std::max(wh, 1)};
  }

  void PointerDownAtPixel(Vec2 px) {
    bool inside = false;
    Vec2 p = view.PixelToCanvas(px.x, px.y, &inside);
    if (!inside || !world) return;  // a tap on the bars beside the canvas reaches nothing
    world->Input().Queue(PointerDown{p});
    World::Scope scope(*world);
    Node* target = HitTest(*world, p);
    if (target && target->button && target->button->interactable) pressed = target->weak_from_this();
  }

  FrameState State() {
    FrameState s;
    if (auto p = pressed.lock(); p && !p->IsDestroyed()) s.pressed = p.get();
    if (world) {
      s.focused = world->FocusedInput();
      // Blinks on game time, so a still field costs a redraw only twice a second.
      s.caretOn = s.focused && std::fmod(world->Time(), 2 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
    }
    if (toasts.Visible()) {
      s.toast = toasts.Text();
      s.toastOpacity = toasts.Opacity();
    }
    return s;
  }

  bool ReadCanvas(SDL_Surface*& out, std::string& error) {
    out = nullptr;
    if (!canvas || framesDrawn == 0) {
      error = "no frame has been drawn yet";
      return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, view.width, view.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
      error = SDL_GetError();
      return false;
    }
    SDL_SetRenderTarget(renderer, canvas);
    int rc = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels, surface->pitch);
    SDL_SetRenderTarget(renderer, nullptr);
    if (rc != 0) {
      error = SDL_GetError();
      SDL_FreeSurface(surface);
      return false;
    }
    out = surface;
    return true;
  }

  void Present() {
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, kBars.r, kBars.g, kBars.b, kBars.a);
    SDL_Rect dst{view.x, view.y, view.width, view.height};
    if (canvas && keepsWindowPicture && !presentAll) {
      SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_NONE);
      const SDL_Rect whole{0, 0, view.width, view.height};
      for (const SDL_Rect& area : drawnAreas) {
        SDL_Rect src;
        if (!SDL_IntersectRect(&area, &whole, &src)) continue;
        SDL_Rect to{src.x + view.x, src.y + view.y, src.w, src.h};
        SDL_RenderCopy(renderer, canvas, &src, &to);
      }
    } else if (canvas) {
      // Only the bars are filled: the canvas, opaque, is copied over all the rest without blending
      // (clearing the whole window and blending the canvas onto it cost more than drawing the
      // decoration of a waiting board).
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
      const int right = view.x + view.width, bottom = view.y + view.height;
      const SDL_Rect bars[] = {{0, 0, view.outputWidth, view.y},
                               {0, bottom, view.outputWidth, view.outputHeight - bottom},
                               {0, view.y, view.x, view.height},
                               {right, view.y, view.outputWidth - right, view.height}};
      for (const SDL_Rect& bar : bars)
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer, &bar);
      SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_NONE);
      SDL_RenderCopy(renderer, canvas, nullptr, &dst);
    } else {
      SDL_RenderClear(renderer);
    }
    SDL_RenderPresent(renderer);
    windowStale = false;
    presentAll = false;
    drawnAreas.clear();
  }
};

SdlBackend::SdlBackend() : impl_(std::make_unique<Impl>()) {}

SdlBackend::~SdlBackend() {
  impl_->audio.reset();
  impl_->frames.reset();
  impl_->fonts.reset();
  if (impl_->canvas) SDL_DestroyTexture(impl_->canvas);
  if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
  if (impl_->window) SDL_DestroyWindow(impl_->window);
  IMG_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlBackend::DisplayAvailable(std::string& why) {
  // SDL falls back to an invisible offscreen window when there is no screen; a player would see
  // nothing, so without a display (or a video driver chosen on purpose) the window is refused.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  why = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  return false;
}

std::unique_ptr<SdlBackend> SdlBackend::Open(const WindowOptions& options, std::string& error) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");  // the game asks to keep the screen awake when it needs to
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
#ifdef __EMSCRIPTEN__
  wanted = "emscripten";  // the page's canvas is the only screen
#endif
  if (!(wanted && *wanted)) {
    // Only the desktop that is there: probing the other one prints its own complaints.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "wayland,x11" : "x11");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    const char* display = std::getenv("DISPLAY");
    error = std::string("the display ") + (display && *display ? display : "") + " cannot be reached (" + SDL_GetError() + ")";
    return nullptr;
  }
  // When the display named cannot be reached SDL falls back to an invisible window; unless
  // that was asked for, say so instead of running where nobody sees it.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !(wanted && *wanted)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    const char* display = std::getenv("DISPLAY");
    error = std::string("the display ") + (display && *display ? display : "named") + " cannot be reached";
    return nullptr;
  }
  std::unique_ptr<SdlBackend> self(new SdlBackend());
  Impl& d = *self->impl_;
  Uint64 started = SDL_GetTicks64();
  int w = options.width, h = options.height;
  if (w <= 0 || h <= 0) {
    SDL_Rect usable{0, 0, 720, 1280};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) usable = {0, 0, 720, 1280};
    h = std::min(1280, static_cast<int>(usable.h * 0.92));
    w = h * 9 / 16;
    if (w > usable.w) {
      w = usable.w;
      h = w * 16 / 9;
    }
    w = std::max(w, 180);
    h = std::max(h, 320);
  }
#ifdef __EMSCRIPTEN__
  // The page scales the canvas to the phone's screen; a high-density backing store would get
  // the frame in its top-left quarter only.
  const Uint32 windowFlags = SDL_WINDOW_RESIZABLE;
#else
  const Uint32 windowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
  auto makeWindow = [&] {
    d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, windowFlags);
    if (d.window) SDL_SetWindowMinimumSize(d.window, 180, 320);
    return d.window != nullptr;
  };
  if (!makeWindow()) {
    error = SDL_GetError();
    return nullptr;
  }
  Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (!chosen && !HasGraphicsDevice()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (chosen || HasGraphicsDevice()) d.renderer = SDL_CreateRenderer(d.window, -1, flags);
  if (d.renderer && !chosen && OnSoftwareOpenGl(d.renderer)) {
    // OpenGL drawn by the processor (a machine without a graphics card, a virtual screen)
    // costs four times the memory of SDL's own software renderer and draws no faster, so
    // the window is made again without OpenGL.
    SDL_DestroyRenderer(d.renderer);
    d.renderer = nullptr;
    SDL_DestroyWindow(d.window);
    SDL_GL_UnloadLibrary();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!makeWindow()) {
      error = SDL_GetError();
      return nullptr;
    }
  }
  if (!d.renderer) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  if (!d.renderer) {
    error = SDL_GetError();
    return nullptr;
  }
  if (SDL_RendererInfo info; SDL_GetRendererInfo(d.renderer, &info) == 0)
    d.keepsWindowPicture = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  IMG_Init(IMG_INIT_PNG);
  d.fonts = std::make_unique<FontLibrary>();
  SetIcon(d.window, *d.fonts);
  d.frames = std::make_unique<FrameRenderer>(d.renderer, *d.fonts);
  d.UpdateView();
  if (!d.canvas) {
    error = "the renderer cannot draw into a picture";
    return nullptr;
  }
  if (options.audio) d.audio = std::make_unique<SdlAudio>();
  d.openedAt = started;
  SDL_StartTextInput();
  LogInfo("window: " + std::to_string(w) + "x" + std::to_string(h) + " points, " + std::to_string(d.view.outputWidth) + "x" +
          std::to_string(d.view.outputHeight) + " pixels, renderer " + self->RendererName() + ", video " +
          (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + ", opened in " +
          std::to_string(SDL_GetTicks64() - started) + " ms");
  return self;
}

void SdlBackend::Attach(World& world) { impl_->world = &world; }

bool SdlBackend::Closed() const { return impl_->closed || impl_->quitAsked; }

bool SdlBackend::PumpEvents() {
  Impl& d = *impl_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: d.closed = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          d.UpdateView();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED)
          d.windowStale = d.presentAll = true;
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
          d.closed = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        d.frames->DropTextures();
        if (d.canvas) SDL_DestroyTexture(d.canvas);
        d.canvas = nullptr;
        d.UpdateView();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        d.PointerDownAtPixel(d.PointsToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) d.pressed.reset();
        break;
      case SDL_FINGERDOWN: d.PointerDownAtPixel({e.tfinger.x * d.view.outputWidth, e.tfinger.y * d.view.outputHeight}); break;
      case SDL_FINGERUP: d.pressed.reset(); break;
      case SDL_KEYDOWN: {
        if (!d.world) break;
        SDL_Keycode key = e.key.keysym.sym;
        auto& input = d.world->Input();
        if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
          if (!e.key.repeat) input.Queue(BackKey{});
        } else if (key == SDLK_BACKSPACE) {
          input.Queue(KeyBackspace{});
        } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
          input.Queue(KeyEnter{});
        } else if (const char* play = PlayKeyName(key); play && !e.key.repeat) {
          input.Queue(KeyPressed{play});
        } else if (key == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
          if (char* text = SDL_GetClipboardText()) {
            std::string pasted = text;
            SDL_free(text);
            std::erase_if(pasted, [](char c) { return c == '\n' || c == '\r'; });
            if (!pasted.empty()) input.Queue(TextTyped{pasted});
          }
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (!d.world) break;
        // "?" is a key of its own (the keys window) wherever the keyboard puts it, unless it is typed.
        if (std::string_view(e.text.text) == "?" && !d.world->FocusedInput()) d.world->Input().Queue(KeyPressed{"?"});
        d.world->Input().Queue(TextTyped{e.text.text});
        break;
      default: break;
    }
  }
  return !Closed();
}

void SdlBackend::Render(const DrawList& frame) {
  Impl& d = *impl_;
  if (d.world) d.toasts.Advance(d.world->DeltaTime());
  if (!d.canvas) return;
  ++d.quietFrames;
  FrameState state = d.State();
  std::uint64_t ambient = 0;
  std::uint64_t signature = d.frames->Signature(frame, state, &ambient);
  double now = d.world ? d.world->Time() : 0;
  bool decorationOnly = !d.canvasStale && signature == d.lastSignature;
  if (decorationOnly && d.shots.empty()) {
    if (ambient == d.lastAmbient) return;  // a still screen costs no drawing
    // Only decoration moves (the turn arrow's bob, a pulse): a lower frame rate shows it as well.
    // (With some slack: frames do not come exactly on time, and one a little early must not
    // wait for the frame after, which would halve the rate on a screen run at 30 frames a second.)
    if (now - d.lastAmbientDraw < 0.9 * kAmbientFrameSeconds) return;
  }
  AmbientLooks looks = d.frames->AmbientOf(frame);
  SDL_SetRenderTarget(d.renderer, d.canvas);
  if (decorationOnly) {
    // Only where a piece of decoration that changed is now or was when last drawn.
    for (const SDL_Rect& area : ChangedDecoration(d.lastLooks, looks))
      d.drawnAreas.push_back(d.frames->DrawInside(frame, state, area));
  } else {
    d.frames->Draw(frame, state);
    d.presentAll = true;
    d.quietFrames = 0;
  }
  d.lastLooks = std::move(looks);
  SDL_SetRenderTarget(d.renderer, nullptr);
  d.lastSignature = signature;
  d.lastAmbient = ambient;
  d.lastAmbientDraw = now;
  d.canvasStale = false;
  d.windowStale = true;
  ++d.framesDrawn;
}

void SdlBackend::EndOfFrame() {
  Impl& d = *impl_;
  if (d.audio) d.audio->Poll();
  auto shots = std::move(d.shots);
  d.shots.clear();
  for (auto& [path, done] : shots) {
    std::string error;
    bool ok = WriteScreenshot(path, error);
    if (!ok) LogWarning("screenshot " + path + " failed: " + error);
    if (done) done(ok);
  }
  if (!d.windowStale) return;
  d.Present();
  if (!d.firstFrameReported && d.framesDrawn > 0) {
    d.firstFrameReported = true;
    LogInfo("window: first frame drawn, " + std::to_string(SDL_GetTicks64() - d.openedAt) + " ms after the window opened");
  }
}

bool SdlBackend::WriteScreenshot(const std::string& path, std::string& error) {
  SDL_Surface* surface = nullptr;
  if (!impl_->ReadCanvas(surface, error)) return false;
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // Written next to the target and renamed over it, so a reader never sees half a picture.
  std::string temp = path + ".part";
  bool ok = IMG_SavePNG(surface, temp.c_str()) == 0;
  if (!ok) error = IMG_GetError();
  SDL_FreeSurface(surface);
  if (ok) {
    std::filesystem::rename(temp, path, ec);
    if (ec) {
      error = ec.message();
      ok = false;
    }
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

bool SdlBackend::ReadFrame(PixelImage& out, std::string& error) {
  SDL_Surface* surface = nullptr;
  if (!impl_->ReadCanvas(surface, error)) return false;
  out = PixelImage(surface->w, surface->h);
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y)
    std::memcpy(out.Bytes() + static_cast<std::ptrdiff_t>(y) * out.Pitch(),
                static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                static_cast<std::size_t>(out.Pitch()));
  SDL_UnlockSurface(surface);
  SDL_FreeSurface(surface);
  return true;
}

bool SdlBackend::ReadWindow(PixelImage& out, std::string& error) {
  Impl& d = *impl_;
  out = PixelImage(d.view.width, d.view.height);
  SDL_SetRenderTarget(d.renderer, nullptr);
  const SDL_Rect area{d.view.x, d.view.y, d.view.width, d.view.height};
  if (SDL_RenderReadPixels(d.renderer, &area, SDL_PIXELFORMAT_RGBA32, out.Bytes(), out.Pitch()) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void SdlBackend::ForceRedraw() { impl_->canvasStale = true; }

void SdlBackend::ResizeWindow(int width, int height) {
  SDL_SetWindowSize(impl_->window, width, height);
  impl_->UpdateView();
}

CanvasView SdlBackend::View() const { return impl_->view; }

Vec2 SdlBackend::CanvasSize() const { return {impl_->view.unitsWide, impl_->view.unitsTall}; }
int SdlBackend::FramesDrawn() const { return impl_->framesDrawn; }
int SdlBackend::QuietFrames() const { return impl_->quietFrames; }

void SdlBackend::WaitForEvent(double seconds) {
  if (seconds <= 0) return;
  // Without taking the event: the next PumpEvents handles it as any other.
  SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>(seconds * 1000)));
}
SdlAudio* SdlBackend::Sound() { return impl_->audio.get(); }

std::string SdlBackend::RendererName() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(impl_->renderer, &info) != 0) return "?";
  return info.name;
}

bool SdlBackend::WindowPointToCanvas(float x, float y, float& cx, float& cy) const {
  bool inside = false;
  Vec2 px = impl_->PointsToPixels(x, y);
  Vec2 p = impl_->view.PixelToCanvas(px.x, px.y, &inside);
  cx = p.x;
  cy = p.y;
  return inside;
}

// ---------------------------------------------------------------- services

void SdlBackend::ShowToast(const std::string& text) { impl_->toasts.Show(text); }

void SdlBackend::Vibrate() { LogInfo("vibrate: this device has no vibrator"); }

void SdlBackend::OpenUrl(const std::string& url) {
  if (!IsOpenableUrl(url)) {
    LogWarning("open url: refused '" + url.substr(0, 200) + "' (only http, https and mailto addresses are opened)");
    return;
  }
  // SDL starts the desktop's handler directly with the address as one argument: no shell.
  if (SDL_OpenURL(url.c_str()) != 0) LogWarning("open url: " + url + " could not be opened: " + SDL_GetError());
}

void SdlBackend::Share(const ShareRequest& request) {
  // A desktop has no share sheet: the picture is saved, so name it (the log says where).
  LogInfo("share: " + request.subject + " / " + request.text + " / " + request.imagePath);
  ShowToast(request.imagePath.empty() ? request.text
                                      : "Picture saved: " + std::filesystem::path(request.imagePath).filename().string());
}

void SdlBackend::SetClipboardText(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) != 0) LogWarning(std::string("clipboard: ") + SDL_GetError());
}

void SdlBackend::KeepScreenAwake(bool awake) {
  if (awake)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

void SdlBackend::CaptureScreenshot(const std::string& path, std::function<void(bool ok)> done) {
  impl_->shots.emplace_back(path, std::move(done));
}

LocalDateTime SdlBackend::LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool SdlBackend::AddPicture(const std::string& name, const std::string& pngBytes) {
  return impl_->frames && impl_->frames->AddPicture(name, pngBytes);
}

void SdlBackend::Quit() { impl_->quitAsked = true; }

// ---------------------------------------------------------------- audio

void SdlBackend::PlayOneShot(int source, const std::string& clip, float volume) {
  if (impl_->audio) impl_->audio->PlayOneShot(source, clip, volume);
}

void SdlBackend::PlayLoop(int source, const std::string& clip, float volume) {
  if (impl_->audio) impl_->audio->PlayLoop(source, clip, volume);
}

void SdlBackend::SetVolume(int source, float volume) {
  if (impl_->audio) impl_->audio->SetVolume(source, volume);
}

void SdlBackend::Stop(int source) {
  if (impl_->audio) impl_->audio->Stop(source);
}

}  // namespace pondra
