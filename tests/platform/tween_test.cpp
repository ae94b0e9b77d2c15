#include <gtest/gtest.h>

#include "test_helpers.h"

namespace pondra {
namespace {

TEST(Easing, CurvesHaveTheirShape) {
  for (Ease e : {Ease::Default, Ease::Linear, Ease::OutBack}) {
    EXPECT_FLOAT_EQ(ApplyEase(e, 0), 0);
    EXPECT_FLOAT_EQ(ApplyEase(e, 1), 1);
  }
  EXPECT_FLOAT_EQ(ApplyEase(Ease::Linear, 0.25f), 0.25f);
  EXPECT_GT(ApplyEase(Ease::Default, 0.5f), 0.5f);  // eases out: ahead of linear, no overshoot
  EXPECT_LE(ApplyEase(Ease::Default, 0.9f), 1.0f);
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, ApplyEase(Ease::OutBack, i / 100.0f));
  EXPECT_GT(peak, 1.05f);  // overshoots, then settles back at 1
}

TEST(Tweens, MoveArrivesOnTimeAndCallsBackOnce) {
  HeadlessFixture::Options o;
  o.frameStep = 0.1;
  HeadlessFixture f(o);
  World::Scope scope(f.world());
  Node* n = f.world().CreateNode("n");
  n->anchoredPosition = {0, 0, 0};
  int done = 0;
  f.world().Tweens().MoveAnchored(*n, {100, -50, 0}, 0.4).SetEase(Ease::Linear).SetOnComplete([&] { ++done; });
  f.RunFrames(2);  // 0.2 s: half way
  EXPECT_NEAR(n->anchoredPosition.x, 50, 1e-3);
  EXPECT_NEAR(n->anchoredPosition.y, -25, 1e-3);
  f.RunFrames(2);
  EXPECT_EQ(n->anchoredPosition, (Vec3{100, -50, 0}));
  f.RunFrames(3);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(f.world().Tweens().LiveCount(), 0u);
}

TEST(Tweens, LocalAxisTweensLeaveTheOtherAxisAndPingPongForever) {
  HeadlessFixture::Options o;
  o.frameStep = 0.25;
  HeadlessFixture f(o);
  World::Scope scope(f.world());
  Node* n = f.world().CreateNode("marker");
  n->anchoredPosition = {7, 10, 0};
  f.world().Tweens().MoveLocalY(*n, 20, 1.0).SetEase(Ease::Linear).SetLoopPingPong();
  std::vector<float> ys;
  for (int i = 0; i < 12; ++i) {
    f.RunFrames(1);
    ys.push_back(n->anchoredPosition.y);
    EXPECT_EQ(n->anchoredPosition.x, 7);
  }
  EXPECT_EQ(ys, (std::vector<float>{12.5f, 15, 17.5f, 20, 17.5f, 15, 12.5f, 10, 12.5f, 15, 17.5f, 20}));
  f.world().Tweens().CancelAll(*n);
  f.RunFrames(2);
  EXPECT_EQ(n->anchoredPosition.y, 20);
}

// A routine that walks a token square by square (one 0.12 s tween and wait per square) ends on
// the last square at exactly the right time even when one frame spans the whole walk.
TEST(Tweens, ChainedStepsInOneLongFrameLandExactly) {
  HeadlessFixture::Options o;
  o.frameStep = 1.0;
  HeadlessFixture f(o);
  World::Scope scope(f.world());
  struct Walker : Component {
    int stepsDone = 0;
    Routine Walk() {
      for (int i = 1; i <= 5; ++i) {
        GetWorld().Tweens().MoveAnchored(GetNode(), {39.0f * i, 0, 0}, 0.12).SetOnComplete([this] { ++stepsDone; });
        co_await WaitForSeconds(0.12);
      }
    }
  };
  Node* token = f.world().CreateNode("token");
  auto* w = token->AddComponent<Walker>();
  w->StartRoutine(w->Walk());
  f.RunFrames(1);
  EXPECT_EQ(token->anchoredPosition, (Vec3{195, 0, 0}));
  EXPECT_EQ(w->stepsDone, 5);
}

TEST(Tweens, DestroyedNodeDropsItsTweens) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  Node* n = f.world().CreateNode("n");
  bool called = false;
  f.world().Tweens().MoveAnchored(*n, {1, 1, 0}, 1.0).SetOnComplete([&] { called = true; });
  f.world().Destroy(n);
  f.RunSeconds(2);
  EXPECT_FALSE(called);
  EXPECT_EQ(f.world().Tweens().LiveCount(), 0u);
}

}  // namespace
}  // namespace pondra
