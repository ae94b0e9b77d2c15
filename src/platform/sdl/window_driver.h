#pragma once

#include <chrono>
#include <string>

#include "platform/console/script_driver.h"

namespace pondra {

class SdlBackend;
class World;

// Runs a world in the window: each frame reads the window's events, ticks the world with the
// time that passed on the wall clock (at most 0.1 s, so a stalled window does not make the game
// jump) and waits for the next frame slot. `Fast` runs fixed 1/60 s steps without waiting, for
// scripts that should go as fast as frames can be drawn. It is also the script console's driver
// in the window: the same commands as headless, acting through the same input checks.
class WindowDriver : public ScriptDriver {
 public:
  enum class Pace { RealTime, Fast };
  static constexpr double kFrameSeconds = 1.0 / 60.0;
  static constexpr double kMaxFrameSeconds = 0.1;
  // A screen on which only decoration has moved for a quarter of a second runs at half the frame
  // rate (its decoration is drawn at most 15 times a second anyway), and wakes at once for input.
  static constexpr int kQuietAfterFrames = 15;
  static constexpr double kQuietFrameSeconds = 1.0 / 30.0;

  WindowDriver(World& world, SdlBackend& window, Pace pace);

  // One frame; false once the window is closed (the frame is then not run).
  bool Frame(double maxStep = kMaxFrameSeconds);
  // Frames until the window is closed or the game quits.
  void RunUntilClosed();

  // ScriptDriver. When the window is closed in the middle of a script, these throw, which ends
  // the script with a message.
  World& GetWorld() override { return world_; }
  void RunFrames(int frames) override;
  void RunSeconds(double seconds) override;
  bool Press(const std::string& path) override;
  bool TapAt(float x, float y) override;
  bool Type(const std::string& path, const std::string& text) override;
  void Back() override;
  bool Screenshot(const std::string& file, std::string& message) override;
  const std::string& LastError() const override { return error_; }

 private:
  void FrameOrThrow(double maxStep = kMaxFrameSeconds);

  World& world_;
  SdlBackend& window_;
  Pace pace_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::time_point nextSlot_;
  std::string error_;
};

}  // namespace pondra
