#include <gtest/gtest.h>

#include <vector>

#include "test_helpers.h"

namespace pondra {
namespace {

using Host = test::RoutineHost;
constexpr auto Steps = test::TimedSteps;

// Calls `action` at exactly `at` seconds of game time (from a node outside any paused subtree).
Routine At(double at, std::function<void()> action) {
  co_await WaitForSeconds(at - World::Current().Time());
  action();
}

// A small world: "board" with a host below it ("board/token"), and a host outside it.
struct PauseWorld {
  explicit PauseWorld(double step) : f(Options(step)), scope(f.world()) {
    board = f.world().CreateNode("board");
    token = f.world().CreateNode("token", board);
    inside = token->AddComponent<Host>();
    outside = f.world().CreateNode("clock")->AddComponent<Host>();
  }
  static HeadlessFixture::Options Options(double step) {
    HeadlessFixture::Options o;
    o.frameStep = step;
    return o;
  }
  void PauseBoardBetween(double from, double to) {
    outside->StartRoutine(At(from, [this] { f.world().SetPaused(*board, true); }));
    outside->StartRoutine(At(to, [this] { f.world().SetPaused(*board, false); }));
  }
  HeadlessFixture f;
  World::Scope scope;
  Node* board;
  Node* token;
  Host* inside;
  Host* outside;
};

// A walk of 0.12 s steps below a node paused for 6 s: the steps due by the pause run, the rest
// come exactly 6 s late, whatever the frame step; a routine outside the subtree keeps its time.
TEST(PausedSubtree, TimedWaitsStandStillAndResumeWithTheTimeTheyHadLeft) {
  struct Case {
    double pauseAt;
    int stepsBeforePause;  // a step due at the very moment of the pause still runs
  };
  for (double step : {1.0 / 60.0, 0.07, 0.5, 2.5}) {
    for (Case c : {Case{0.30, 2}, Case{0.36, 3}}) {
      SCOPED_TRACE(testing::Message() << "step " << step << ", pause at " << c.pauseAt);
      PauseWorld w(step);
      std::vector<double> walk, outside;
      w.inside->StartRoutine(Steps(&walk, 6, 0.12));
      w.outside->StartRoutine(Steps(&outside, 3, 1.0));
      w.PauseBoardBetween(c.pauseAt, c.pauseAt + 6.0);
      w.f.RunSeconds(4.0);
      EXPECT_EQ(walk.size(), static_cast<std::size_t>(c.stepsBeforePause));
      EXPECT_TRUE(w.f.world().IsPaused(*w.token));
      w.f.RunSeconds(6.0);
      ASSERT_EQ(walk.size(), 6u);
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(walk[i], 0.12 * (i + 1) + (i < c.stepsBeforePause ? 0.0 : 6.0), 1e-9) << i;
      EXPECT_EQ(outside, (std::vector<double>{1.0, 2.0, 3.0}));
    }
  }
}

TEST(PausedSubtree, FrameWaitsAndConditionsWaitForTheResume) {
  PauseWorld w(0.1);
  bool ready = false;
  int frames = 0, conditions = 0;
  auto everyFrame = [](int* count) -> Routine {
    while (true) {
      co_await WaitNextFrame();
      ++*count;
    }
  };
  auto onCondition = [](bool* flag, int* count) -> Routine {
    co_await WaitUntil([flag] { return *flag; });
    ++*count;
  };
  w.inside->StartRoutine(everyFrame(&frames));
  w.inside->StartRoutine(onCondition(&ready, &conditions));
  w.f.RunFrames(3);
  EXPECT_EQ(frames, 3);
  w.f.world().SetPaused(*w.board, true);
  ready = true;
  w.f.RunFrames(5);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(conditions, 0);
  w.f.world().SetPaused(*w.board, false);
  w.f.RunFrames(1);
  EXPECT_EQ(frames, 4);
  EXPECT_EQ(conditions, 1);
}

// Started while its subtree stands still, a routine's clock reads the moment of the pause: its
// 1 s wait ends 1 s after the resume.
TEST(PausedSubtree, ARoutineStartedWhilePausedCountsFromTheResume) {
  PauseWorld w(0.1);
  std::vector<double> times;
  w.PauseBoardBetween(2.0, 5.0);
  w.outside->StartRoutine(At(3.0, [&] { w.inside->StartRoutine(Steps(&times, 2, 1.0)); }));
  w.f.RunSeconds(8.0);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(times[0], 6.0, 1e-9);
  EXPECT_NEAR(times[1], 7.0, 1e-9);
}

// Nested pauses: a routine below both stands still from the first pause to the last resume.
TEST(PausedSubtree, NestedPausesHoldUntilTheLastOneEnds) {
  PauseWorld w(0.1);
  Node* inner = w.f.world().CreateNode("inner", w.board);
  auto* deep = inner->AddComponent<Host>();
  std::vector<double> deepTimes, boardTimes;
  deep->StartRoutine(Steps(&deepTimes, 1, 1.5));
  w.inside->StartRoutine(Steps(&boardTimes, 1, 1.5));
  w.PauseBoardBetween(1.0, 3.0);
  w.outside->StartRoutine(At(2.0, [&] { w.f.world().SetPaused(*inner, true); }));
  w.outside->StartRoutine(At(4.0, [&] { w.f.world().SetPaused(*inner, false); }));
  w.f.RunSeconds(6.0);
  EXPECT_EQ(boardTimes, (std::vector<double>{3.5}));
  ASSERT_EQ(deepTimes.size(), 1u);
  EXPECT_NEAR(deepTimes[0], 4.5, 1e-9);
}

TEST(PausedSubtree, AStoppedOrDestroyedRoutineNeverResumesAfterThePause) {
  PauseWorld w(0.1);
  std::vector<double> stopped, destroyed;
  RoutineHandle h = w.inside->StartRoutine(Steps(&stopped, 3, 0.5));
  Node* other = w.f.world().CreateNode("other", w.board);
  other->AddComponent<Host>()->StartRoutine(Steps(&destroyed, 3, 0.5));
  w.f.world().SetPaused(*w.board, true);
  h.Stop();
  w.f.world().Destroy(other);
  w.f.RunFrames(2);
  w.f.world().SetPaused(*w.board, false);
  w.f.RunSeconds(3.0);
  EXPECT_TRUE(stopped.empty());
  EXPECT_TRUE(destroyed.empty());
}

// A tween keeps the value of the moment of the pause, then goes on with the time it had left; a
// bouncing one picks up its phase where it stopped.
TEST(PausedSubtree, TweensKeepTheirValueAndGoOnWithTheTimeTheyHadLeft) {
  PauseWorld w(0.25);
  Node* marker = w.f.world().CreateNode("marker", w.board);
  int done = 0;
  w.f.world().Tweens().MoveAnchored(*w.token, {100, 0, 0}, 1.0).SetEase(Ease::Linear).SetOnComplete([&] { ++done; });
  w.f.world().Tweens().MoveLocalY(*marker, 10, 0.5).SetEase(Ease::Linear).SetLoopPingPong();
  w.f.RunSeconds(0.5);
  w.f.world().SetPaused(*w.board, true);
  w.f.RunSeconds(3.0);
  EXPECT_FLOAT_EQ(w.token->anchoredPosition.x, 50);
  EXPECT_FLOAT_EQ(marker->anchoredPosition.y, 10);
  // Started on the paused node meanwhile: it waits at its start.
  Node* hint = w.f.world().CreateNode("hint", w.board);
  w.f.world().Tweens().MoveLocalX(*hint, 40, 1.0).SetEase(Ease::Linear);
  w.f.RunSeconds(1.0);
  EXPECT_FLOAT_EQ(hint->anchoredPosition.x, 0);
  w.f.world().SetPaused(*w.board, false);
  w.f.RunSeconds(0.25);
  EXPECT_FLOAT_EQ(w.token->anchoredPosition.x, 75);
  EXPECT_FLOAT_EQ(marker->anchoredPosition.y, 5);  // on its way back down
  EXPECT_FLOAT_EQ(hint->anchoredPosition.x, 10);
  EXPECT_EQ(done, 0);
  w.f.RunSeconds(0.25);
  EXPECT_FLOAT_EQ(w.token->anchoredPosition.x, 100);
  EXPECT_EQ(done, 1);
}

// A window stack marks covered windows; only a node that asked for it stands still, and only
// while it is covered.
TEST(PausedSubtree, CoveredPausesOnlyANodeThatAskedForIt) {
  struct Case {
    bool asked;
    bool covered;
    bool paused;
  };
  for (Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false}, Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "asked " << c.asked << ", covered " << c.covered);
    PauseWorld w(0.1);
    std::vector<double> times;
    w.inside->StartRoutine(Steps(&times, 1, 1.0));
    w.f.world().SetPausedWhileCovered(*w.board, c.asked);
    w.f.world().SetCovered(*w.board, c.covered);
    EXPECT_EQ(w.f.world().IsPaused(*w.token), c.paused);
    EXPECT_FALSE(w.f.world().IsPaused(w.outside->GetNode()));
    w.f.RunSeconds(2.0);
    EXPECT_EQ(times.empty(), c.paused);
    // The owner withdraws its request, or the cover goes: it runs on with the time it had left.
    w.f.world().SetPausedWhileCovered(*w.board, false);
    EXPECT_FALSE(w.f.world().IsPaused(*w.token));
    w.f.RunSeconds(1.0);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_NEAR(times[0], c.paused ? 3.0 : 1.0, 1e-9);
  }
}

}  // namespace
}  // namespace pondra
