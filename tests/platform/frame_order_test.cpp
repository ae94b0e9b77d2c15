#include <gtest/gtest.h>

#include "platform/core/draw_list.h"
#include "test_helpers.h"

namespace pondra {
namespace {

// Global so that the backend, the probe and the lambdas can all write to it; it outlives a test,
// hence the clear at the start.
std::vector<std::string> journal;

class JournalBackend : public HeadlessBackend {
 public:
  bool WantsDrawList() const override { return true; }
  void Render(const DrawList& frame) override { journal.push_back("render:" + std::to_string(frame.items.size())); }
  void EndOfFrame() override { journal.push_back("screenshots"); }
};

class Probe : public test::Journal {
 public:
  using Journal::Journal;
  void Start() override {
    // The base logs "p.Start".
    Journal::Start();
    StartRoutine(Frames());
    StartRoutine(EndFrames());
    // Lasts exactly one 0.5 s tick. Begun during the first tick, it completes in the second.
    GetWorld().Tweens().MoveAnchored(GetNode(), {10, 0, 0}, 0.5).SetOnComplete([] { journal.push_back("tween done"); });
  }
  Routine Frames() {
    for (;;) {
      // Started in the first tick, this first resumes in the second, whereas the end-of-frame
      // routine already resumes at the end of the first.
      co_await WaitNextFrame();
      journal.push_back("routine");
    }
  }
  Routine EndFrames() {
    for (;;) {
      co_await WaitForEndOfFrame();
      journal.push_back("end-of-frame routine");
    }
  }
  void OnDestroy() override { journal.push_back("destroyed"); }
};

TEST(FrameOrder, EveryPhaseRunsInItsFixedPlace) {
  journal.clear();
  JournalBackend backend;
  World world({}, backend);
  world.AddPoller([] { journal.push_back("poll"); });
  Node* node;
  {
    World::Scope scope(world);
    node = world.CreateNode("probe");
    node->AddComponent<Probe>(&journal, "p");
  }
  journal.clear();  // Awake and OnEnable ran at creation
  world.Tick(0.5);
  EXPECT_EQ(journal,
            (std::vector<std::string>{"poll", "p.Start", "p.Update", "render:1", "end-of-frame routine", "screenshots"}));

  journal.clear();
  world.Input().Queue(PointerDown{{0, 0}});
  {
    World::Scope scope(world);
    world.Destroy(node);
  }
  world.Tick(0.5);
  // The tween finishes on this frame's tween pass; destruction comes last, after the drawing.
  EXPECT_EQ(journal, (std::vector<std::string>{"poll", "p.Update", "routine", "tween done", "render:1", "end-of-frame routine",
                                               "screenshots", "p.OnDisable", "destroyed"}));
  journal.clear();
  world.Tick(0.5);
  EXPECT_EQ(journal, (std::vector<std::string>{"poll", "render:0", "screenshots"}));
}

TEST(FrameOrder, ComponentAddedDuringUpdateStartsOnTheNextFrame) {
  std::vector<std::string> log;
  HeadlessFixture f;
  World::Scope scope(f.world());
  struct Spawner : Component {
    std::vector<std::string>* log;
    bool spawned = false;
    void Update() override {
      // Without this guard the second frame would spawn another child and add its entries to the
      // log.
      if (spawned) return;
      spawned = true;
      GetWorld().CreateNode("child", &GetNode())->AddComponent<test::Journal>(log, "c");
    }
  };
  auto* spawner = f.world().CreateNode("spawner")->AddComponent<Spawner>();
  // Must be set before the first frame, since Update hands this pointer to the child.
  spawner->log = &log;
  f.RunFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  f.RunFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"c.Awake", "c.OnEnable", "c.Start", "c.Update"}));
}

}  // namespace
}  // namespace pondra
