#pragma once

#include <string>

#include "extras/daily_reward.h"
#include "extras/fortune_wheel_manager.h"
#include "extras_fixture.h"
#include "frontend/sounds_manager.h"
#include "frontend/stack_manager.h"
#include "platform/headless/headless_backend.h"

namespace pondra::test {

// The lucky wheel as the main scene holds it: the daily-bonus manager, the window stack, the
// sound manager and the hidden permanent window "Lucky Slots" under a canvas.
struct WheelFixture : ExtrasFixture {
  DailyReward* bonus = nullptr;
  StackManager* stack = nullptr;
  Node* window = nullptr;

  explicit WheelFixture(HeadlessFixture::Options options = {}) : ExtrasFixture(std::move(options)) {
    bonus = world().Instantiate("Managers/DailyReward")->GetComponent<DailyReward>();
    stack = world().Instantiate("Managers/StackManager")->GetComponent<StackManager>();
    auto* sounds = world().CreateNode("SoundsManager")->AddComponent<SoundsManager>();
    sounds->audioClips = {"dice", "step", "arrive", "click", "coin", "cheer", "kill", "wheel", "turn", "chime", "popup"};
    Node* canvas = world().CreateNode("Canvas");
    window = world().Instantiate("Lucky Slots/Lucky Slots", canvas, "Lucky Slots");
    window->SetActive(false);
    f.RunFrames(1);
  }

  // What the main menu's wheel button does: show the permanent window and stack it.
  void Open() {
    window->SetActive(true);
    stack->Push(window);
  }
  // Opens the wheel, spins it, lets the spin end and closes the window; false when a press fails.
  bool SpinAndClose() {
    Open();
    f.RunFrames(1);
    if (!f.Press("Canvas/Lucky Slots/Content/TurnWheelButton")) return false;
    f.RunSeconds(7);
    return f.Press("Canvas/Lucky Slots/Content/CloseBtn");
  }
  FortuneWheelManager* Wheel() { return window->GetComponent<FortuneWheelManager>(); }
  std::string Text() { return window->Find("Content/ShowText")->text->text; }
  bool ButtonShown() { return window->Find("Content/TurnWheelButton")->ActiveSelf(); }
  float DiscAngle() { return window->Find("Content/Wheel/Circle")->rotationZ; }
  // Stores a last spin `secondsAgo` before the local clock's now.
  void SpunSecondsAgo(long long secondsAgo) {
    LocalDateTime t = AddSeconds(f.backend().LocalNow(), -secondsAgo);
    auto& s = world().Store();
    s.SetInt("year", t.year);
    s.SetInt("month", t.month);
    s.SetInt("day", t.day);
    s.SetInt("hour", t.hour);
    s.SetInt("minit", t.minute);
    s.SetInt("second", t.second);
  }
  int SoundCount(const std::string& clip) {
    int n = 0;
    for (auto& s : f.backend().sounds) n += s.clip == clip;
    return n;
  }
};

}  // namespace pondra::test
