/*
 * Steps a headless world frame by frame and checks when nodes, components and the references to
 * them come and go. Journal components write their callbacks to a log vector owned by the test, so
 * the order of calls can be compared as text. SetActive acts at once, while Destroy and
 * LoadSceneAsync take effect in a following frame, which is why assertions stand on both sides of
 * RunFrames.
 */
#include <gtest/gtest.h>

#include "test_helpers.h"

namespace pondra {
namespace {

TEST(NodeLifecycle, DestroyTakesEffectAtTheEndOfTheFrame) {
  std::vector<std::string> log;  // outlives the world, whose end still writes to it
  HeadlessFixture f;
  World::Scope scope(f.world());
  Node* window = f.world().CreateNode("Window");
  Node* content = f.world().CreateNode("Content", window);
  content->AddComponent<test::Journal>(&log, "content");
  Ref<Node> windowRef = window->AsRef();
  Ref<test::Journal> journalRef = content->GetComponentRef<test::Journal>();

  // Calls Destroy from inside Update, so the rest of that same frame can be observed from within.
  struct Destroyer : Component {
    Node* target = nullptr;
    std::string seenAfterDestroy;
    void Update() override {
      // The target is still null in the first frame, so nothing is destroyed until the test sets
      // it.
      if (!target) return;
      GetWorld().Destroy(target);
      // Still readable for the rest of this frame.
      seenAfterDestroy = target->Find("Content") ? target->Find("Content")->Name() : "gone";
      // Without this, the next Update would destroy and read a node that is already gone.
      target = nullptr;
    }
  };
  auto* d = f.world().CreateNode("d")->AddComponent<Destroyer>();
  f.RunFrames(1);  // Start pass
  d->target = window;
  // Drops the lines of creation and of the first frame, so the log holds only the frame that
  // destroys.
  log.clear();
  f.RunFrames(1);
  EXPECT_EQ(d->seenAfterDestroy, "Content");
  EXPECT_FALSE(windowRef);
  EXPECT_FALSE(journalRef);
  // Only the window was passed to Destroy, yet its child's component goes with it: it still gets
  // its Update in that frame, then OnDisable before OnDestroy.
  EXPECT_EQ(log, (std::vector<std::string>{"content.Update", "content.OnDisable", "content.OnDestroy"}));
  EXPECT_EQ(f.world().Find("Window"), nullptr);
}

TEST(NodeLifecycle, NodesDestroyedInOneFrameLeaveTheirParentsTogether) {
  std::vector<std::string> log;  // outlives the world, whose end still writes to it
  HeadlessFixture f;
  World::Scope scope(f.world());
  Node* list = f.world().CreateNode("List");
  std::vector<Ref<Node>> rows;
  for (int i = 0; i < 6; ++i) {
    Node* row = f.world().CreateNode("Row" + std::to_string(i), list);
    row->AddComponent<test::Journal>(&log, "row" + std::to_string(i));
    rows.push_back(row->AsRef());
  }
  Node* other = f.world().CreateNode("Other");
  f.world().CreateNode("Inner", other);
  f.RunFrames(1);
  log.clear();
  // Takes the first row, two neighbours and the last, the places where removing children one by
  // one could skip a row or shift the wrong one.
  for (int i : {0, 2, 3, 5}) f.world().Destroy(rows[static_cast<std::size_t>(i)].Get());
  // A second parent loses a child in the same frame, so the removal has to be sorted out per
  // parent.
  f.world().Destroy(other->Find("Inner"));
  f.RunFrames(1);

  std::vector<std::string> left;
  for (auto& child : list->Children()) left.push_back(child->Name());
  EXPECT_EQ(left, (std::vector<std::string>{"Row1", "Row4"}));  // in their order
  EXPECT_TRUE(other->Children().empty());
  std::vector<std::string> destroyed;
  // The frame also logs other callbacks, such as the Update of the surviving rows; only the
  // destructions matter here.
  for (auto& line : log)
    if (line.ends_with(".OnDestroy")) destroyed.push_back(line);
  // The order is that of the Destroy calls, which here is also the order of the siblings.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"row0.OnDestroy", "row2.OnDestroy", "row3.OnDestroy", "row5.OnDestroy"}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<bool>(rows[static_cast<std::size_t>(i)]), i == 1 || i == 4) << i;
}

TEST(NodeLifecycle, ARefMadeFromAPlainPointerFollowsItsObjectPastTheFrame) {
  std::vector<std::string> log;
  HeadlessFixture f;
  World::Scope scope(f.world());
  Ref<Node> window = f.world().CreateNode("Window");
  Ref<test::Journal> journal = window->AddComponent<test::Journal>(&log, "w");
  // A reference to the base type made from one to the derived type must point at the same object
  // and empty together with it.
  Ref<Component> asComponent = journal;
  // Find gives null for an unknown name, and a Ref made from null tests false.
  Ref<Node> missing = f.world().Find("NoSuchWindow");
  EXPECT_FALSE(missing);
  f.RunFrames(1);
  ASSERT_TRUE(window && journal && asComponent);
  EXPECT_EQ(window->Name(), "Window");
  EXPECT_EQ(asComponent.Get(), journal.Get());

  f.world().Destroy(window.Get());
  EXPECT_TRUE(window);  // destruction waits for the end of the frame
  f.RunFrames(1);
  EXPECT_FALSE(window);
  EXPECT_FALSE(journal);
  EXPECT_FALSE(asComponent);
  EXPECT_TRUE(window.Weak().expired());  // nothing holds the freed node
}

TEST(NodeLifecycle, ActivationDrivesAwakeEnableAndDisable) {
  std::vector<std::string> log;  // outlives the world, whose end still writes to it
  HeadlessFixture f;
  World::Scope scope(f.world());
  Node* parent = f.world().CreateNode("Parent");
  // Switched off before the child exists, so the component is added under an inactive parent.
  parent->SetActive(false);
  Node* child = f.world().CreateNode("Child", parent);
  child->AddComponent<test::Journal>(&log, "c");
  EXPECT_TRUE(log.empty());  // no Awake while inactive in the hierarchy
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  f.RunFrames(1);
  EXPECT_TRUE(log.empty());  // nor Start nor Update
  // No frame runs between this call and the check below: Awake and OnEnable are called inside
  // SetActive.
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  f.RunFrames(1);
  // Off and on again without a frame between adds one OnDisable and one OnEnable; Awake and Start
  // are not repeated.
  parent->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"c.Awake", "c.OnEnable", "c.Start", "c.Update", "c.OnDisable", "c.OnEnable"}));
}

TEST(NodeLifecycle, PathsTagsAndPersistentObjects) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  auto& scenes = f.world().Scenes();
  scenes.AddScene({"One", "", {}});
  scenes.AddScene({"Two", "", {}});
  Node* menu = f.world().CreateNode("MainMenu");
  Node* content = f.world().CreateNode("Content", menu);
  Node* yes = f.world().CreateNode("YES", content);
  yes->SetTag("answer");
  Node* manager = f.world().CreateNode("Sounds");
  manager->SetTag("sound");
  f.world().DontDestroyOnLoad(manager);

  EXPECT_EQ(f.world().Find("MainMenu/Content/YES"), yes);
  EXPECT_EQ(menu->Find("Content/YES"), yes);
  EXPECT_EQ(menu->Find("Content/NO"), nullptr);
  EXPECT_EQ(yes->Path(), "MainMenu/Content/YES");
  EXPECT_EQ(f.world().FindWithTag("answer"), yes);

  auto load = scenes.LoadSceneAsync("Two");
  ASSERT_TRUE(load);
  EXPECT_FALSE(load->isDone);
  EXPECT_EQ(f.world().Find("MainMenu"), menu);  // the load happens on the next frame
  f.RunFrames(1);
  EXPECT_TRUE(load->isDone);
  EXPECT_EQ(scenes.ActiveSceneName(), "Two");
  // The load takes MainMenu out of the world, while the manager, exempted by DontDestroyOnLoad, is
  // still found by its tag as the same node.
  EXPECT_EQ(f.world().Find("MainMenu"), nullptr);
  EXPECT_EQ(f.world().FindWithTag("sound"), manager);
}

}  // namespace
}  // namespace pondra
