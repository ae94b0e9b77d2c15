#include <gtest/gtest.h>

#include "platform/console/scripted_input.h"
#include "platform/core/draw_list.h"
#include "platform/core/utf8.h"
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
  MakeButton("Under", {0, 0, 0}, board);  // canvas (100, 0), 200 x 120 after scaling
  MakeButton("Over", {0, 0, 0}, board);   // later in tree order: drawn over "Under"
  Node* low = MakeButton("LowLayer", {300, 300, 0});
  low->drawLayer = 0;
  Node* high = MakeButton("HighLayer", {300, 300, 0});
  high->drawLayer = 3;
  high->SetSiblingIndex(0);  // earlier in the tree, but its layer wins
  f.TapAt(180, 50);
  f.TapAt(300, 300);
  f.TapAt(-300, -300);  // nothing there
  EXPECT_EQ(clicks, (std::vector<std::string>{"Over", "HighLayer"}));

  f.world().Find("Board/Over")->button->interactable = false;  // swallows the tap, clicks nothing
  f.TapAt(100, 0);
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
  EXPECT_EQ(f.LastError(), "no node at 'Nowhere'");
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play"}));

  // A window over the button takes the tap a person would make; a press says so.
  Node* dialog = f.world().CreateNode("Dialog");
  dialog->size = {400, 400};
  dialog->image = Image{};
  dialog->image->raycastTarget = true;
  EXPECT_FALSE(f.Press("Play"));
  EXPECT_EQ(f.LastError(), "'Play' is covered by 'Dialog'");
  Node* yes = MakeButton("YES", {0, 0, 0}, dialog);
  EXPECT_TRUE(f.Press("Dialog/YES"));
  // The window moved so that it covers the button's centre but not its right edge: the press
  // lands where a person would tap.
  dialog->anchoredPosition = {-180, 0, 0};
  yes->SetActive(false);
  EXPECT_TRUE(f.Press("Play"));
  EXPECT_EQ(clicks, (std::vector<std::string>{"Play", "YES", "Play"}));
}

TEST_F(Input, TypingEditsTheFocusedField) {
  Node* field = f.world().CreateNode("Name");
  field->size = {300, 50};
  field->inputField = InputField{};
  field->inputField->characterLimit = 5;
  std::string ended;
  field->inputField->onEndEdit.push_back([&](const std::string& t) { ended = t; });
  f.TapAt(0, 0);
  for (const char* piece : {"Ann", "ä", "xyz"}) f.world().Input().Queue(TextTyped{piece});
  f.RunFrames(1);
  EXPECT_EQ(field->inputField->text, "Annäx");  // the limit counts characters: "ä" is one
  f.world().Input().Queue(KeyBackspace{});
  f.world().Input().Queue(KeyEnter{});
  f.RunFrames(1);
  EXPECT_EQ(ended, "Annä");
  EXPECT_TRUE(f.Type("Name", "Bob"));
  EXPECT_EQ(ended, "Bob");
  field->inputField->editable = false;
  EXPECT_FALSE(f.Type("Name", "Eve"));
}

// A window closed by a tap is still drawn until the frame ends, but a second tap on it in that
// frame (by path or by point) reaches neither it nor the window below.
TEST_F(Input, AWindowDestroyedThisFrameTakesNoMoreTaps) {
  for (bool byPoint : {false, true}) {
    SCOPED_TRACE(byPoint ? "tap at a point" : "press by path");
    clicks.clear();
    MakeButton("Below", {0, 0, 0});
    Node* window = f.world().CreateNode("Window");
    window->size = {400, 400};
    Node* close = MakeButton("Close", {0, 0, 0}, window);
    close->button->AddListener([this, window] { f.world().Destroy(window); });
    for (int i = 0; i < 2; ++i) {
      std::string error;
      if (byPoint)
        ASSERT_TRUE(QueueTap(f.world(), {0, 0}, error)) << error;
      else
        ASSERT_TRUE(QueuePress(f.world(), "Window/Close", error)) << error;
    }
    f.RunFrames(1);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Close"}));
    f.TapAt(0, 0);  // the next frame: the window is gone, the button below takes the tap
    EXPECT_EQ(clicks, (std::vector<std::string>{"Close", "Below"}));
    f.world().Destroy(f.world().Find("Below"));
    f.RunFrames(1);
  }
}

TEST_F(Input, AFieldKeepsWholeCharactersUpToItsLimitAndNoBrokenBytes) {
  Node* field = f.world().CreateNode("Name");
  field->size = {300, 50};
  field->inputField = InputField{};
  field->inputField->characterLimit = 12;
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string ae = "\xC3\x84", li = "\xE6\x9D\x8E", die = "\xF0\x9F\x8E\xB2";
  struct Case {
    const char* what;
    std::string typed, kept;
    std::string keptKeyByKey;  // when the keys bring other pieces than whole characters
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"twelve two-byte letters", times(ae, 12), times(ae, 12), ""},
      {"fourteen of them", times(ae, 14), times(ae, 12), ""},
      {"twelve CJK characters", times(li, 12), times(li, 12), ""},
      {"a letter and six two-byte ones", "a" + times(ae, 6), "a" + times(ae, 6), ""},
      {"four-byte characters", times(die, 13), times(die, 12), ""},
      // A cut-off character set at once is one replacement; its two bytes typed apart are two.
      {"a stray byte and a cut-off character", "Ann\x80\xE6\x9D", "Ann" + fffd + fffd, "Ann" + fffd + fffd + fffd},
  };
  for (const Case& c : cases) {
    // Set at once (a script's `type`), then typed a character at a time (the keyboard).
    ASSERT_TRUE(f.Type("Name", c.typed));
    EXPECT_EQ(field->inputField->text, c.kept) << c.what;
    ASSERT_TRUE(f.Type("Name", ""));
    f.TapAt(0, 0);
    for (std::size_t i = 0; i < c.typed.size();) {
      std::size_t n = std::max<std::size_t>(1, Utf8CharacterBytes(c.typed, i));
      f.world().Input().Queue(TextTyped{c.typed.substr(i, n)});
      i += n;
    }
    f.RunFrames(1);
    EXPECT_EQ(field->inputField->text, c.keptKeyByKey.empty() ? c.kept : c.keptKeyByKey) << c.what;
  }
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
