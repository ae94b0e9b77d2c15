#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// A new tween stops only the overlapping tweens of its own node: another node's tween, and a
// tween of the other axis on the same node, run on and call back.
TEST(Tweens, NewTweenStopsOnlyItsOwnNodesOverlappingTweens) {
  HeadlessFixture::Options o;
  o.frameStep = 0.1;
  HeadlessFixture f(o);
  World::Scope scope(f.world());
  auto& tweens = f.world().Tweens();
  Node* a = f.world().CreateNode("a");
  Node* b = f.world().CreateNode("b");
  std::vector<std::string> done;
  auto oldA = tweens.MoveAnchored(*a, {10, 0, 0}, 0.4).SetOnComplete([&] { done.push_back("oldA"); });
  auto onB = tweens.MoveAnchored(*b, {20, 0, 0}, 0.4).SetOnComplete([&] { done.push_back("b"); });
  auto xA = tweens.MoveLocalX(*a, 5, 0.4).SetOnComplete([&] { done.push_back("xA"); });  // replaces oldA
  EXPECT_FALSE(oldA.IsRunning());
  auto yA = tweens.MoveLocalY(*a, 7, 0.4).SetOnComplete([&] { done.push_back("yA"); });  // leaves xA
  EXPECT_TRUE(xA.IsRunning());
  EXPECT_TRUE(onB.IsRunning());
  EXPECT_TRUE(yA.IsRunning());
  f.RunFrames(6);
  EXPECT_EQ(done, (std::vector<std::string>{"b", "xA", "yA"}));
  EXPECT_EQ(a->anchoredPosition, (Vec3{5, 7, 0}));
  EXPECT_EQ(b->anchoredPosition, (Vec3{20, 0, 0}));
  EXPECT_FALSE(tweens.IsTweening(*a));
}

// CancelAll stops one node's tweens, never another's.
TEST(Tweens, CancelAllLeavesOtherNodes) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  auto& tweens = f.world().Tweens();
  Node* a = f.world().CreateNode("a");
  Node* b = f.world().CreateNode("b");
  tweens.MoveLocalX(*a, 5, 1.0);
  tweens.MoveLocalY(*a, 5, 1.0);
  tweens.MoveAnchored(*b, {3, 4, 0}, 1.0);
  tweens.CancelAll(*a);
  EXPECT_FALSE(tweens.IsTweening(*a));
  EXPECT_TRUE(tweens.IsTweening(*b));
  f.RunSeconds(2);
  EXPECT_EQ(a->anchoredPosition, (Vec3{0, 0, 0}));
  EXPECT_EQ(b->anchoredPosition, (Vec3{3, 4, 0}));
}

// A completion that starts the next tween on the same node (a chain inside one long frame)
// keeps both the finished one's call and the new one, and a later start on the node still
// finds the new one.
TEST(Tweens, CallbackStartedTweenIsFoundByTheNextStart) {
  HeadlessFixture::Options o;
  o.frameStep = 1.0;
  HeadlessFixture f(o);
  World::Scope scope(f.world());
  auto& tweens = f.world().Tweens();
  Node* n = f.world().CreateNode("n");
  int chained = 0;
  std::optional<TweenHandle> second;
  tweens.MoveAnchored(*n, {1, 0, 0}, 0.1).SetOnComplete([&] {
    ++chained;
    second = tweens.MoveAnchored(*n, {2, 0, 0}, 5.0);
  });
  f.RunFrames(1);
  EXPECT_EQ(chained, 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->IsRunning());
  auto third = tweens.MoveAnchored(*n, {3, 0, 0}, 0.5);
  EXPECT_FALSE(second->IsRunning());
  EXPECT_TRUE(third.IsRunning());
  f.RunFrames(1);
  EXPECT_EQ(n->anchoredPosition, (Vec3{3, 0, 0}));
}

}  // namespace
}  // namespace pondra
