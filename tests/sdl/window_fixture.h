#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/world.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/window_driver.h"

namespace pondra::test {

inline int ColorDistance(Color a, Color b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
inline int Luma(Color c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

// A real window (540 x 960 points: the canvas at 0.75 pixels per unit) with a world on it and
// fixed 1/60 s frames, for checks on the pixels it draws and the input it reads.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions options;
    options.width = 540;
    options.height = 960;
    options.vsync = false;
    options.audio = false;
    std::string error;
    window = SdlBackend::Open(options, error);
    ASSERT_TRUE(window) << error;
    WorldConfig config;
    config.templatesFolder = PONDRA_SDL_TEST_TEMPLATES;
    world = std::make_unique<World>(config, *window);
    window->Attach(*world);
    driver = std::make_unique<WindowDriver>(*world, *window, WindowDriver::Pace::Fast);
  }
  void TearDown() override {
    driver.reset();
    world.reset();
    window.reset();
  }

  Node* Open(const std::string& path) {
    World::Scope scope(*world);
    Node* node = world->Instantiate(path);
    EXPECT_TRUE(node) << path;
    return node;
  }
  Node* At(const std::string& path) {
    Node* node = world->Find(path);
    EXPECT_TRUE(node) << path;
    return node;
  }
  void Frames(int n = 1) { driver->RunFrames(n); }
  PixelImage Frame() {
    PixelImage image;
    std::string error;
    EXPECT_TRUE(window->ReadFrame(image, error)) << error;
    return image;
  }
  // The pixel of the last frame at a canvas point.
  Color Pixel(const PixelImage& frame, Vec2 canvas) {
    Vec2 p = window->View().CanvasToPicture(canvas);
    return frame.At(static_cast<int>(p.x), static_cast<int>(p.y));
  }
  // Window points of a canvas point (where a mouse would click it).
  Vec2 WindowPoint(Vec2 canvas) {
    CanvasView v = window->View();
    Vec2 p = v.CanvasToPicture(canvas);
    return {p.x + v.x, p.y + v.y};
  }
  void PushMouseDown(Vec2 point, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(point.x);
    e.button.y = static_cast<Sint32>(point.y);
    SDL_PushEvent(&e);
  }
  void PushMouseUp(Vec2 point) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_RELEASED;
    e.button.x = static_cast<Sint32>(point.x);
    e.button.y = static_cast<Sint32>(point.y);
    SDL_PushEvent(&e);
  }
  void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }

  std::unique_ptr<SdlBackend> window;
  std::unique_ptr<World> world;
  std::unique_ptr<WindowDriver> driver;
};

}  // namespace pondra::test
