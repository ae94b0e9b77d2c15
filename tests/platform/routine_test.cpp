/*
 * Runs coroutines on a world that advances in virtual time and checks when they resume, how they
 * end and what a failure leaves behind. A component starts each routine, and RunFrames or
 * RunSeconds then carries it from wait to wait. The bodies report times, frame numbers or text
 * into vectors that the test compares afterwards. A routine ends by finishing, by its handle's
 * Stop, by an exception or with the node that hosts it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "test_helpers.h"

namespace pondra {
namespace {

using Host = test::RoutineHost;
constexpr auto Steps = test::TimedSteps;

// Chained waits land on their exact deadlines, whatever the frame step, even when several
// deadlines fall inside one long frame.
TEST(Routines, ChainedWaitsResumeAtExactDeadlines) {
  // The deadlines are 0.12, 0.24, 0.36, 0.48 and 0.60 s. At a step of 0.5 the first four fall
  // inside one frame, at 2.0 all five do, and 0.07 never meets the first one exactly.
  for (double step : {1.0 / 60.0, 0.05, 0.07, 0.5, 2.0}) {
    HeadlessFixture::Options o;
    o.frameStep = step;
    HeadlessFixture f(o);
    World::Scope scope(f.world());
    auto* host = f.world().CreateNode("host")->AddComponent<Host>();
    std::vector<double> times;
    host->StartRoutine(Steps(&times, 5, 0.12));
    f.RunSeconds(2.0);
    ASSERT_EQ(times.size(), 5u) << "step " << step;
    // The tolerance is far below a frame, so a routine must read its own deadline as the time:
    // 0.12 for the first wait even when the frame is 0.5 s long.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(times[static_cast<std::size_t>(i)], 0.12 * (i + 1), 1e-9) << "step " << step;
  }
}

TEST(Routines, FrameWaitsAndConditions) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  auto* host = f.world().CreateNode("host")->AddComponent<Host>();
  std::vector<std::uint64_t> frames;
  bool flag = false;
  // State comes in as parameters, which the coroutine keeps in its own frame. Captures would stay
  // in the lambda object, which would then have to outlive the routine.
  auto body = [](std::vector<std::uint64_t>* seen, bool* ready) -> Routine {
    World& w = World::Current();
    seen->push_back(w.FrameCount());
    co_await WaitNextFrame();
    seen->push_back(w.FrameCount());
    co_await WaitForSeconds(0);  // zero seconds: the next frame
    seen->push_back(w.FrameCount());
    co_await WaitUntil([ready] { return *ready; });
    seen->push_back(w.FrameCount());
  };
  host->StartRoutine(body(&frames, &flag));  // runs at once, up to its first wait
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{0}));
  f.RunFrames(2);
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 1, 2}));
  // Frames 3 to 5 find the flag false and add nothing; it is set before frame 6, where the
  // condition first holds.
  f.RunFrames(3);
  EXPECT_EQ(frames.size(), 3u);
  flag = true;
  f.RunFrames(1);
  EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 1, 2, 6}));
}

TEST(Routines, StopByHandleSelfStopAndOwnerDestruction) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  Node* node = f.world().CreateNode("host");
  auto* host = node->AddComponent<Host>();
  std::vector<double> a, b, c;
  RoutineHandle ha = host->StartRoutine(Steps(&a, 100, 0.1));
  host->StartRoutine(Steps(&b, 100, 0.1));
  // Declared before the start because the body takes its address. StartRoutine fills it in before
  // the first wait is over, so Stop finds a valid handle.
  RoutineHandle self;
  auto selfStopping = [](std::vector<double>* out, RoutineHandle* me) -> Routine {
    for (;;) {
      co_await WaitForSeconds(0.1);
      out->push_back(World::Current().Time());
      me->Stop();  // finishes this step, never resumes
      // This marker shows that the code after Stop still runs, so c ends with two entries: one
      // time and one -1.
      out->push_back(-1);
    }
  };
  self = host->StartRoutine(selfStopping(&c, &self));
  f.RunSeconds(0.35);
  ha.Stop();
  ha.Stop();  // idempotent
  EXPECT_FALSE(ha.IsRunning());
  // At 0.35 s both routines had three entries (0.1, 0.2, 0.3). By 0.65 s only b has gone on, to
  // six.
  f.RunSeconds(0.3);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(b.size(), 6u);
  EXPECT_EQ(c.size(), 2u);
  EXPECT_FALSE(self.IsRunning());
  f.world().Destroy(node);
  // Destroy works at the end of a frame, so b is counted only after that frame has run.
  f.RunFrames(1);
  std::size_t atDestroy = b.size();
  f.RunSeconds(1);
  EXPECT_EQ(b.size(), atDestroy);
  EXPECT_EQ(f.world().Routines().LiveCount(), 0u);
}

TEST(Routines, StartedFromUpdateAndFromAnotherRoutine) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  struct Starter : Component {
    std::vector<std::string> log;
    bool once = false;
    Routine Inner() {
      log.push_back("inner begins at " + std::to_string(GetWorld().FrameCount()));
      co_await WaitForSeconds(0.5);
      log.push_back("inner ends");
    }
    Routine Outer() {
      co_await WaitForSeconds(0.25);
      RoutineHandle inner = StartRoutine(Inner());
      // The predicate keeps its own copy of the handle and is asked again until the inner routine
      // has ended.
      co_await WaitUntil([inner] { return !inner.IsRunning(); });
      log.push_back("outer ends");
    }
    void Update() override {
      if (once) return;
      // Set before the start, so later Updates do not start further routines.
      once = true;
      StartRoutine(Outer());
    }
  };
  auto* s = f.world().CreateNode("s")->AddComponent<Starter>();
  f.RunSeconds(1.0);
  ASSERT_EQ(s->log.size(), 3u);
  EXPECT_EQ(s->log[1], "inner ends");
  EXPECT_EQ(s->log[2], "outer ends");
}

TEST(Routines, AFailingRoutineIsContainedAndLogged) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  auto* host = f.world().CreateNode("host")->AddComponent<Host>();
  auto failing = []() -> Routine {
    // The wait moves the throw out of StartRoutine and into a frame, where the other routine must
    // still get its turns.
    co_await WaitNextFrame();
    throw std::runtime_error("boom");
  };
  std::vector<double> ok;
  host->StartRoutine(failing());
  host->StartRoutine(Steps(&ok, 3, 0.1));
  f.RunSeconds(0.5);
  EXPECT_TRUE(f.world().HasLogLine("failed: boom"));
  EXPECT_EQ(ok.size(), 3u);
}

TEST(Routines, InvokeRunsOnceAfterItsDelayAndCanBeCancelled) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  auto* host = f.world().CreateNode("host")->AddComponent<Host>();
  std::vector<double> at;
  host->Invoke("A", 1.5, [&] { at.push_back(f.world().Time()); });
  host->Invoke("B", 1.0, [&] { at.push_back(-1); });
  host->CancelInvoke("B");
  f.RunSeconds(3);
  // A single entry shows both that B, due earlier, was cancelled and that A did not repeat within
  // the 3 s.
  ASSERT_EQ(at.size(), 1u);
  EXPECT_NEAR(at[0], 1.5, 1e-9);
}

}  // namespace
}  // namespace pondra
