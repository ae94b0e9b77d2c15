#include <cstring>
#include <vector>

#include "platform/core/component.h"
#include "window_fixture.h"

namespace pondra::test {
namespace {

class TapCounter : public Component {
 public:
  void OnPointerDown() override { ++taps; }
  int taps = 0;
};

class WindowInput : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // code below would use a window or world that was never made.
    if (HasFatalFailure()) return;
    Open("Test/Scene");
    World::Scope scope(*world);
    At("Scene/Play")->button->AddListener([this] { ++clicks; });
    token = At("Scene/Board/Token_1")->AddComponent<TapCounter>();
    Frames(2);
  }
  void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the array holds; the zeroed event supplies the terminator,
    // and longer text is cut.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  int clicks = 0;
  TapCounter* token = nullptr;
};

TEST_F(WindowInput, MouseDownsReachWhatIsUnderThemInCanvasUnits) {
  struct Case {
    Vec2 canvas;
    int clicks, taps;
  };
  const Case cases[] = {
      {{-150, -450}, 1, 0},             // the button's centre
      {{-150 + 100, -450 + 30}, 1, 0},  // near its corner, still on it
      {{0, 250 - 142 + 0}, 0, 0},       // on the board between yard spots: nothing to tap
      {{-142, 250 - 142}, 0, 1},        // red token 1
      {{-142 + 14, 250 - 142}, 0, 1},   // the edge of its tap area
  };
  for (const Case& c : cases) {
    clicks = 0;
    token->taps = 0;
    PushMouseDown(WindowPoint(c.canvas));
    Frames();
    EXPECT_EQ(clicks, c.clicks) << c.canvas.x << "," << c.canvas.y;
    EXPECT_EQ(token->taps, c.taps) << c.canvas.x << "," << c.canvas.y;
    PushMouseUp(WindowPoint(c.canvas));
  }
}

TEST_F(WindowInput, TouchCountsOnceAndItsMouseCopyIsIgnored) {
  Vec2 p = WindowPoint({-150, -450});
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  // SDL gives finger positions as fractions of the window, so the point is divided by its size:
  // 157.5 of 540 becomes about 0.29.
  e.tfinger.x = p.x / 540.0f;
  e.tfinger.y = p.y / 960.0f;
  SDL_PushEvent(&e);
  PushMouseDown(p, SDL_TOUCH_MOUSEID);  // what SDL makes of the same touch for mouse users
  Frames();
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowInput, ALetterboxedWindowMapsClicksThroughItsBars) {
  window->ResizeWindow(900, 960);  // wider than the canvas: bars left and right
  Frames();
  CanvasView v = window->View();
  ASSERT_GT(v.x, 100);
  float cx = 0, cy = 0;
  // A 540-wide picture centred in 900 leaves bars of 180, so half of v.x is 90, well inside the
  // left one.
  EXPECT_FALSE(window->WindowPointToCanvas(v.x / 2.0f, 480, cx, cy));
  PushMouseDown({v.x / 2.0f, 480});  // on the left bar
  Frames();
  EXPECT_EQ(clicks, 0);
  PushMouseDown(WindowPoint({-150, -450}));
  Frames();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(window->WindowPointToCanvas(WindowPoint({-150, -450}).x, WindowPoint({-150, -450}).y, cx, cy));
  EXPECT_NEAR(cx, -150, 2);
  EXPECT_NEAR(cy, -450, 2);
}

TEST_F(WindowInput, EscapeAndTheBackKeyAreTheBackKey) {
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_AC_BACK}) {
    PushKey(key);
    Frames();
    EXPECT_TRUE(world->Input().BackKeyDown()) << key;
    // No key-up is pushed: the key counts for one frame and clears by itself.
    Frames();
    EXPECT_FALSE(world->Input().BackKeyDown()) << key;
  }
  PushKey(SDLK_a);
  Frames();
  EXPECT_FALSE(world->Input().BackKeyDown());
}

TEST_F(WindowInput, PlayKeysReachTheGameByNameAndEnterOnlyWhenNoFieldTakesIt) {
  const std::pair<SDL_Keycode, const char*> keys[] = {{SDLK_SPACE, "space"}, {SDLK_1, "1"},       {SDLK_KP_4, "4"},
                                                      {SDLK_LEFT, "left"},   {SDLK_DOWN, "down"}, {SDLK_RETURN, "enter"}};
  for (auto [key, name] : keys) {
    PushKey(key);
    Frames();
    EXPECT_EQ(world->Input().KeysThisFrame(), std::vector<std::string>{name}) << name;
    Frames();
    EXPECT_TRUE(world->Input().KeysThisFrame().empty()) << name;
  }
  PushKey(SDLK_a);
  PushKey(SDLK_5);
  Frames();
  EXPECT_TRUE(world->Input().KeysThisFrame().empty());
  // Enter ends the edit of a field being typed in, and rolls nothing.
  PushMouseDown(WindowPoint({150, -450}));
  PushKey(SDLK_RETURN);
  Frames();
  EXPECT_TRUE(world->Input().KeysThisFrame().empty());
}

TEST_F(WindowInput, TypingGoesToTheFieldClickedLast) {
  Node* name = At("Scene/Name");
  std::vector<std::string> ended;
  name->inputField->onEndEdit.push_back([&](const std::string& text) { ended.push_back(text); });
  PushText("lost");  // no field has the keys yet
  Frames();
  PushMouseDown(WindowPoint({150, -450}));
  PushText("Ann");
  PushText("a");
  // Removes the "a" typed last, leaving "Ann" for Enter to report; the field keeps the focus
  // afterwards.
  PushKey(SDLK_BACKSPACE);
  PushKey(SDLK_RETURN);
  Frames();
  EXPECT_EQ(name->inputField->text, "Ann");
  EXPECT_EQ(ended, std::vector<std::string>{"Ann"});
  EXPECT_EQ(world->FocusedInput(), name);
}

TEST_F(WindowInput, ClosingTheWindowEndsTheRunAndAScriptSaysSo) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_FALSE(driver->Frame());
  EXPECT_TRUE(window->Closed());
  EXPECT_THROW(driver->RunSeconds(1), std::runtime_error);
}

}  // namespace
}  // namespace pondra::test
