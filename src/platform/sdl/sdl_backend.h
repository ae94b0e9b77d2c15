#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/backend.h"
#include "platform/sdl/canvas_view.h"
#include "platform/sdl/pixel_image.h"

namespace pondra {

class SdlAudio;
class World;

struct WindowOptions {
  std::string title = "Pondra Ludo";
  // The window's size in screen points; 0 x 0: phone-shaped, as tall as fits the screen.
  int width = 0;
  int height = 0;
  bool vsync = true;
  bool audio = true;
};

// The window backend: a resizable window showing the portrait canvas, letterboxed; the draw
// list drawn with the pictures made at start-up; mouse, touch and keys turned into the world's
// input through the engine's hit test; sound; screenshots; the desktop's clipboard and browser.
//
// What it serves: every PlatformServices call (Share shows where the picture was saved; Vibrate
// only logs), every AudioOutput call (silent without an audio device).
class SdlBackend : public Backend {
 public:
  // False, with the reason, when there is no screen to open a window on.
  static bool DisplayAvailable(std::string& why);
  static std::unique_ptr<SdlBackend> Open(const WindowOptions& options, std::string& error);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // The world whose input the window feeds and whose time drives the toasts.
  void Attach(World& world);
  // Turns the window's events since the last call into the world's input; false once the
  // window has been closed or the game asked to quit.
  bool PumpEvents();
  bool Closed() const;
  // Writes the frame drawn last (the canvas, without the bars) as a PNG.
  bool WriteScreenshot(const std::string& path, std::string& error);
  // The frame drawn last, read back into memory.
  bool ReadFrame(PixelImage& out, std::string& error);
  // What the window shows of the canvas, as last presented (tests compare it with the frame).
  bool ReadWindow(PixelImage& out, std::string& error);
  // Draws the next frame even when nothing changed (benchmarks measure the drawing).
  void ForceRedraw();
  // Sets the window's size in points (tests); the canvas follows at once.
  void ResizeWindow(int width, int height);

  CanvasView View() const;
  int FramesDrawn() const;
  // Frames in a row that changed nothing but decoration (a bob, a pulse), or nothing at all.
  int QuietFrames() const;
  // Waits until `seconds` have passed or the window has an event, whichever comes first.
  void WaitForEvent(double seconds);
  std::string RendererName() const;
  SdlAudio* Sound();
  // Window points to canvas units, as a pointer-down there would be seen (tests use it).
  bool WindowPointToCanvas(float x, float y, float& cx, float& cy) const;

  // PlatformServices
  void ShowToast(const std::string& text) override;
  void Vibrate() override;
  void OpenUrl(const std::string& url) override;
  void Share(const ShareRequest& request) override;
  void SetClipboardText(const std::string& text) override;
  void KeepScreenAwake(bool awake) override;
  void CaptureScreenshot(const std::string& path, std::function<void(bool ok)> done) override;
  LocalDateTime LocalNow() override;
  Vec2 CanvasSize() const override;
  void Quit() override;
  bool AddPicture(const std::string& name, const std::string& pngBytes) override;

  // AudioOutput
  void PlayOneShot(int source, const std::string& clip, float volume) override;
  void PlayLoop(int source, const std::string& clip, float volume) override;
  void SetVolume(int source, float volume) override;
  void Stop(int source) override;

  // Backend
  bool WantsDrawList() const override { return true; }
  void Render(const DrawList& frame) override;
  void EndOfFrame() override;

 private:
  struct Impl;
  SdlBackend();
  std::unique_ptr<Impl> impl_;
};

// Addresses the game may hand to the desktop's browser: http, https and mailto, with no spaces or
// control characters; and file:// addresses of existing PNG pictures (the shared screenshot).
bool IsOpenableUrl(const std::string& url);

}  // namespace pondra
