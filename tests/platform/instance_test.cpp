#include <gtest/gtest.h>

#include "test_helpers.h"

namespace pondra {
namespace {

struct Board : Component, ClassInstance<Board> {
  int id = 0;
  void Start() override { RegisterAsInstance(); }
};

TEST(Instances, FirstToStartRegistersAndANewOneReplacesADestroyedOne) {
  HeadlessFixture f;
  World::Scope scope(f.world());
  Node* first = f.world().CreateNode("first");
  first->AddComponent<Board>()->id = 1;
  Node* second = f.world().CreateNode("second");
  second->AddComponent<Board>()->id = 2;
  EXPECT_EQ(Board::Instance(), nullptr);  // none has started yet
  f.RunFrames(1);
  ASSERT_NE(Board::Instance(), nullptr);
  EXPECT_EQ(Board::Instance()->id, 1);

  f.world().Destroy(first);
  EXPECT_EQ(Board::Instance()->id, 1);  // still there until the frame ends
  f.RunFrames(1);
  EXPECT_EQ(Board::Instance(), nullptr);  // the second started while the first was registered

  Node* third = f.world().CreateNode("third");
  third->AddComponent<Board>()->id = 3;
  f.RunFrames(1);
  EXPECT_EQ(Board::Instance()->id, 3);
}

TEST(Instances, EachWorldHasItsOwn) {
  HeadlessFixture::Options a, b;
  a.name = "phone-a";
  b.name = "phone-b";
  HeadlessFixture fa(a), fb(b);
  for (auto* f : {&fa, &fb}) {
    World::Scope scope(f->world());
    f->world().CreateNode("board")->AddComponent<Board>()->id = f == &fa ? 10 : 20;
  }
  // Tick them interleaved, as four phones at one table would be.
  for (int i = 0; i < 3; ++i) {
    fa.RunFrames(1);
    fb.RunFrames(1);
  }
  {
    World::Scope scope(fa.world());
    EXPECT_EQ(Board::Instance()->id, 10);
  }
  {
    World::Scope scope(fb.world());
    EXPECT_EQ(Board::Instance()->id, 20);
  }
  // The world being ticked is the one game code sees.
  struct Reader : Component {
    int seen = 0;
    void Update() override { seen = Board::Instance() ? Board::Instance()->id : -1; }
  };
  Reader* ra;
  Reader* rb;
  {
    World::Scope scope(fa.world());
    ra = fa.world().CreateNode("r")->AddComponent<Reader>();
  }
  {
    World::Scope scope(fb.world());
    rb = fb.world().CreateNode("r")->AddComponent<Reader>();
  }
  fa.RunFrames(1);
  fb.RunFrames(1);
  EXPECT_EQ(ra->seen, 10);
  EXPECT_EQ(rb->seen, 20);
}

}  // namespace
}  // namespace pondra
