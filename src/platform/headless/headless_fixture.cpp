/*
 * Drives a World without a screen by ticking it by hand. Each input helper queues one event and,
 * if the queueing succeeded, runs one frame so the world can handle it; on failure no time passes
 * and the reason is left in error_. The waiting methods tick until a time or a condition is
 * reached.
 */
#include "platform/headless/headless_fixture.h"

#include <cmath>

#include "platform/console/scripted_input.h"

namespace pondra {

HeadlessFixture::HeadlessFixture() : HeadlessFixture(Options{}) {}

HeadlessFixture::HeadlessFixture(Options options) : options_(std::move(options)) {
  WorldConfig config;
  config.name = options_.name;
  config.dataFolder = options_.dataFolder;
  config.seed = options_.seed;
  world_ = std::make_unique<World>(config, backend_);
  // Set only after the world exists, since the clock reads the world's time through a raw pointer.
  backend_.elapsed = [w = world_.get()] { return w->Time(); };
}

void HeadlessFixture::RunFrames(int frames) {
  for (int i = 0; i < frames; ++i) world_->Tick(options_.frameStep);
}

void HeadlessFixture::RunSeconds(double seconds) {
  double target = world_->Time() + seconds;
  // The tolerance keeps a rounding remainder from causing one more tiny frame. With the default
  // step, 0.04 seconds runs as two frames of 1/60 and one of about 0.0067.
  while (world_->Time() < target - 1e-9) {
    double step = std::min(options_.frameStep, target - world_->Time());
    world_->Tick(step);
  }
}

// The condition is tested before the first tick and again after the last, so a maxSeconds of 0
// still tests it once. Frames are not shortened here, so the clock may pass the deadline by part
// of a frame.
bool HeadlessFixture::RunUntil(const std::function<bool()>& condition, double maxSeconds) {
  double deadline = world_->Time() + maxSeconds;
  while (true) {
    {
      World::Scope scope(*world_);
      if (condition()) return true;
    }
    if (world_->Time() >= deadline - 1e-9) return false;
    world_->Tick(options_.frameStep);
  }
}

bool HeadlessFixture::Press(const std::string& path) {
  if (!QueuePress(*world_, path, error_)) return false;
  RunFrames(1);
  return true;
}

bool HeadlessFixture::TapAt(float x, float y) {
  if (!QueueTap(*world_, {x, y}, error_)) return false;
  RunFrames(1);
  return true;
}

bool HeadlessFixture::TapNode(const std::string& path) {
  Vec2 centre;
  return NodeCentre(*world_, path, centre, error_) && TapAt(centre.x, centre.y);
}

bool HeadlessFixture::Type(const std::string& path, const std::string& text) {
  if (!QueueType(*world_, path, text, error_)) return false;
  RunFrames(1);
  return true;
}

void HeadlessFixture::Back() {
  world_->Input().Queue(BackKey{});
  RunFrames(1);
}

}  // namespace pondra

namespace pondra {
bool HeadlessFixture::Screenshot(const std::string& file, std::string& message) {
  message = "headless: there is no picture to write to " + file;
  return false;
}
}  // namespace pondra
