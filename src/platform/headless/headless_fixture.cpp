#include "platform/headless/headless_fixture.h"

#include <cmath>

#include "platform/core/draw_list.h"

namespace pondra {

HeadlessFixture::HeadlessFixture() : HeadlessFixture(Options{}) {}

HeadlessFixture::HeadlessFixture(Options options) : options_(std::move(options)) {
  WorldConfig config;
  config.name = options_.name;
  config.dataFolder = options_.dataFolder;
  config.seed = options_.seed;
  world_ = std::make_unique<World>(config, backend_);
  backend_.elapsed = [w = world_.get()] { return w->Time(); };
}

void HeadlessFixture::RunFrames(int frames) {
  for (int i = 0; i < frames; ++i) world_->Tick(options_.frameStep);
}

void HeadlessFixture::RunSeconds(double seconds) {
  double target = world_->Time() + seconds;
  while (world_->Time() < target - 1e-9) {
    double step = std::min(options_.frameStep, target - world_->Time());
    world_->Tick(step);
  }
}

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
  Node* node = world_->Find(path);
  if (!node) {
    error_ = "no node at '" + path + "'";
    return false;
  }
  if (!node->button) {
    error_ = "'" + path + "' is not a button";
    return false;
  }
  if (!node->ActiveInHierarchy()) {
    error_ = "'" + path + "' is not active";
    return false;
  }
  if (!node->button->interactable) {
    error_ = "'" + path + "' is not interactable";
    return false;
  }
  if (!world_->Input().UiEnabled()) {
    error_ = "input is switched off";
    return false;
  }
  world_->Input().Queue(PressNode{node->weak_from_this()});
  RunFrames(1);
  return true;
}

bool HeadlessFixture::TapAt(float x, float y) {
  if (!world_->Input().UiEnabled()) {
    error_ = "input is switched off";
    return false;
  }
  world_->Input().Queue(PointerDown{{x, y}});
  RunFrames(1);
  return true;
}

bool HeadlessFixture::TapNode(const std::string& path) {
  Node* node = world_->Find(path);
  if (!node || !node->ActiveInHierarchy()) {
    error_ = "no active node at '" + path + "'";
    return false;
  }
  CanvasTransform t = ComputeCanvasTransform(*node);
  return TapAt(t.position.x, t.position.y);
}

bool HeadlessFixture::Type(const std::string& path, const std::string& text) {
  Node* node = world_->Find(path);
  if (!node || !node->inputField) {
    error_ = "no input field at '" + path + "'";
    return false;
  }
  if (!node->ActiveInHierarchy() || !node->inputField->editable) {
    error_ = "'" + path + "' cannot be typed into";
    return false;
  }
  world_->Input().Queue(TypeNode{node->weak_from_this(), text});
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
