#include "platform/sdl/window_driver.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/console/scripted_input.h"
#include "platform/core/world.h"
#include "platform/sdl/sdl_backend.h"

namespace pondra {

using Clock = std::chrono::steady_clock;

WindowDriver::WindowDriver(World& world, SdlBackend& window, Pace pace)
    : world_(world), window_(window), pace_(pace), last_(Clock::now()), nextSlot_(last_) {}

bool WindowDriver::Frame(double maxStep) {
  if (!window_.PumpEvents() || world_.QuitRequested()) return false;
  double step = kFrameSeconds;
  auto now = Clock::now();
  if (pace_ == Pace::RealTime) step = std::clamp(std::chrono::duration<double>(now - last_).count(), 0.0, kMaxFrameSeconds);
  last_ = now;
  world_.Tick(std::min(step, std::max(maxStep, 0.0)));
#ifndef __EMSCRIPTEN__  // in the page the browser paces the frames (its animation frames)
  if (pace_ == Pace::RealTime) {
    // Sleep to the next slot of a 60 Hz clock (30 Hz on a quiet screen, until an event comes); a
    // frame that overran starts the clock again. Game time follows the wall clock either way.
    const bool quiet = window_.QuietFrames() >= kQuietAfterFrames;
    nextSlot_ +=
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(quiet ? kQuietFrameSeconds : kFrameSeconds));
    auto after = Clock::now();
    if (nextSlot_ < after) nextSlot_ = after;
    if (quiet)
      window_.WaitForEvent(std::chrono::duration<double>(nextSlot_ - after).count());
    else
      std::this_thread::sleep_until(nextSlot_);
  }
#endif
  return !window_.Closed() && !world_.QuitRequested();
}

void WindowDriver::RunUntilClosed() {
  while (Frame()) {
  }
}

void WindowDriver::FrameOrThrow(double maxStep) {
  if (window_.Closed() || world_.QuitRequested() || !Frame(maxStep)) throw std::runtime_error("the window was closed");
}

void WindowDriver::RunFrames(int frames) {
  for (int i = 0; i < frames; ++i) FrameOrThrow();
}

void WindowDriver::RunSeconds(double seconds) {
  // The last frame is shortened so game time lands exactly on the target, as headless.
  double target = world_.Time() + seconds;
  while (world_.Time() < target - 1e-9) FrameOrThrow(target - world_.Time());
}

bool WindowDriver::Press(const std::string& path) {
  if (!QueuePress(world_, path, error_)) return false;
  FrameOrThrow();
  return true;
}

bool WindowDriver::TapAt(float x, float y) {
  if (!QueueTap(world_, {x, y}, error_)) return false;
  FrameOrThrow();
  return true;
}

bool WindowDriver::Type(const std::string& path, const std::string& text) {
  if (!QueueType(world_, path, text, error_)) return false;
  FrameOrThrow();
  return true;
}

void WindowDriver::Back() {
  world_.Input().Queue(BackKey{});
  FrameOrThrow();
}

bool WindowDriver::Screenshot(const std::string& file, std::string& message) {
  if (window_.WriteScreenshot(file, message)) return true;
  message = "screenshot " + file + ": " + message;
  return false;
}

}  // namespace pondra
