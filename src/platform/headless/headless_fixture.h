#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/console/script_driver.h"
#include "platform/core/world.h"
#include "platform/headless/headless_backend.h"

namespace pondra {

// A world on the headless backend with fixed-step virtual time, driven as a person would drive
// the game: press a button by path, tap a point, type, press back, wait game seconds.
// A 15-second wait takes 900 frames and a few milliseconds.
class HeadlessFixture : public ScriptDriver {
 public:
  struct Options {
    std::string name = "main";
    std::filesystem::path dataFolder;  // empty: in-memory settings
    std::uint64_t seed = 0x5EED;
    double frameStep = 1.0 / 60.0;
  };
  HeadlessFixture();
  explicit HeadlessFixture(Options options);

  World& world() { return *world_; }
  World& GetWorld() override { return *world_; }
  HeadlessBackend& backend() { return backend_; }
  double FrameStep() const { return options_.frameStep; }

  void RunFrames(int frames) override;
  // Runs frames until `seconds` of game time have passed (the last frame may be shorter so the
  // clock lands exactly on the target).
  void RunSeconds(double seconds) override;
  // Runs frames until `condition` holds or `maxSeconds` of game time pass; true when it held.
  bool RunUntil(const std::function<bool()>& condition, double maxSeconds);

  // Each of these queues the input for the next frame and runs that frame. They fail (false, with
  // `LastError()` telling why) when a person could not do it: no such node, inactive, not
  // interactable, input switched off.
  bool Press(const std::string& path) override;
  bool TapAt(float x, float y) override;
  bool TapNode(const std::string& path);  // pointer-down at the node's centre
  bool Type(const std::string& path, const std::string& text) override;
  void Back() override;
  const std::string& LastError() const override { return error_; }
  bool Screenshot(const std::string& file, std::string& message) override;

 private:
  Options options_;
  HeadlessBackend backend_;
  std::unique_ptr<World> world_;
  std::string error_;
};

}  // namespace pondra
