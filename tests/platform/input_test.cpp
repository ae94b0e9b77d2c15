/*
 * Feeds taps, typed text and keys to a headless world and checks which node reacts. Buttons made
 * by the fixture append their name to a shared click list, so one comparison shows both who was
 * clicked and in what order, and a tap that hits nothing leaves no entry. Other tests attach small
 * components that count or record what they receive. Queued input takes effect when a frame runs,
 * so those tests run one before checking.
 */
#include <gtest/gtest.h>

#include "platform/core/draw_list.h"
#include "test_helpers.h"

namespace pondra {
namespace {

class Input : public ::testing::Test {
 protected:
  Input() : scope(f.world()) {}
  Node* MakeButton(const std::string& name, Vec3 at, Node* parent = nullptr) {
    Node* n = f.world().CreateNode(name, parent);
    n->anchoredPosition = at;
    n->size = {100, 60};
    n->button = Button{};
    n->button->AddListener([this, name] { clicks.push_back(name); });
    return n;
  }
  HeadlessFixture f;
  // Declared after the fixture whose world it enters, so it is built after it and left before that
  // world is destroyed.
  World::Scope scope;
  std::vector<std::string> clicks;
};

TEST_F(Input, PointerDownReachesTheTopmostTargetByLayerThenTreeOrder) {
  Node* board = f.world().CreateNode("Board");
  board->anchoredPosition = {100, 0, 0};
  board->localScale = {2, 2, 1};
  MakeButton("Under", {0, 0, 0}, board);   // canvas (100, 0), 200 x 120 after scaling
  MakeButton("Over", {0, 0, 0}, board);    // later in tree order: drawn over "Under"
  Node* low = MakeButton("LowLayer", {300, 300, 0});
  low->drawLayer = 0;
  Node* high = MakeButton("HighLayer", {300, 300, 0});
  high->drawLayer = 3;
  high->SetSiblingIndex(0);  // earlier in the tree, but its layer wins
  // This point is 80 and 50 units from the buttons' centre at (100, 0): outside their unscaled
  // half size of 50 by 30, inside the doubled 100 by 60. A hit test that ignored the parent's
  // scale would miss.
  f.TapAt(180, 50);
  f.TapAt(300, 300);
  f.TapAt(-300, -300);  // nothing there
  EXPECT_EQ(clicks, (std::vector<std::string>{"Over", "HighLayer"}));

  f.world().Find("Board/Over")->button->interactable = false;  // swallows the tap, clicks nothing
  f.TapAt(100, 0);
  // A disabled button still blocks what lies beneath it; only hiding its node lets the same tap
  // through to "Under".
  f.world().Find("Board/Over")->SetActive(false);
  f.TapAt(100, 0);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Over", "HighLayer", "Under"}));
}

TEST_F(Input, TapAreasAreCirclesAndCanBeSwitchedOff) {
  struct Tappable : Component {
    int taps = 0;
    void OnPointerDown() override { ++taps; }
  };
  Node* token = f.world().CreateNode("Token_1");
  token->anchoredPosition = {-142, -142, 0};
  token->tapArea = TapArea{20, true};
  auto* tappable = token->AddComponent<Tappable>();
  f.TapAt(-142 + 14, -142 + 14);  // inside the circle (distance 19.8)
  // 15 units on both axes is a distance of 21.2, beyond the radius of 20.
  f.TapAt(-142 + 15, -142 + 15);  // inside the square around it, outside the circle
  EXPECT_EQ(tappable->taps, 1);
  token->tapArea->enabled = false;
  f.TapAt(-142, -142);
  EXPECT_EQ(tappable->taps, 1);
}

TEST_F(Input, PressByPathFollowsWhatAPersonCouldDo) {
  MakeButton("Play", {0, 0, 0});
  Node* hidden = MakeButton("Hidden", {0, 200, 0});
  hidden->SetActive(false);
  EXPECT_TRUE(f.Press("Play"));
  EXPECT_FALSE(f.Press("Hidden"));
  EXPECT_FALSE(f.Press("Nowhere"));
  // Read straight after the failed press it describes.
  EXPECT_EQ(f.LastError(), "no node at 'Nowhere'");
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play"}));
}

TEST_F(Input, TypingEditsTheFocusedField) {
  Node* field = f.world().CreateNode("Name");
  field->size = {300, 50};
  field->inputField = InputField{};
  field->inputField->characterLimit = 5;
  std::string ended;
  field->inputField->onEndEdit.push_back([&](const std::string& t) { ended = t; });
  // The tap gives the field the focus, without which the queued text would have no target.
  f.TapAt(0, 0);
  for (const char* piece : {"Ann", "ä", "xyz"}) f.world().Input().Queue(TextTyped{piece});
  f.RunFrames(1);
  // "Ann" takes three bytes and "ä" two, which fills the limit of five, so nothing of "xyz" is
  // added.
  EXPECT_EQ(field->inputField->text, "Annä");  // limit in bytes: "ä" is two
  // Backspace removes the whole two-byte character; taking a single byte would leave broken UTF-8
  // behind "Ann".
  f.world().Input().Queue(KeyBackspace{});
  f.world().Input().Queue(KeyEnter{});
  f.RunFrames(1);
  EXPECT_EQ(ended, "Ann");
  // Type replaces the old text rather than adding to it, and also ends the edit, so the listener
  // hears "Bob".
  EXPECT_TRUE(f.Type("Name", "Bob"));
  EXPECT_EQ(ended, "Bob");
  field->inputField->editable = false;
  EXPECT_FALSE(f.Type("Name", "Eve"));
}

TEST_F(Input, BackKeyIsSeenForExactlyOneFrame) {
  struct BackWatcher : Component {
    std::vector<std::uint64_t> frames;
    void Update() override {
      if (GetWorld().Input().BackKeyDown()) frames.push_back(GetWorld().FrameCount());
    }
  };
  auto* w = f.world().CreateNode("w")->AddComponent<BackWatcher>();
  f.RunFrames(1);
  f.Back();
  f.RunFrames(3);
  // One frame ran before the key, so it is first seen in frame 2. A key that stayed down would add
  // frame 3 as well.
  EXPECT_EQ(w->frames, (std::vector<std::uint64_t>{2}));
}

}  // namespace
}  // namespace pondra
