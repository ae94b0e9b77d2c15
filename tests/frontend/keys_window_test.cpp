#include <gtest/gtest.h>

#include "booted_game.h"
#include "platform/core/input_state.h"

namespace pondra {
namespace {

using test::BootedGame;

void Key(BootedGame& g, const std::string& key) {
  g.world().Input().Queue(KeyPressed{key});
  g.f.RunFrames(2);
}
void Back(BootedGame& g) {
  g.world().Input().Queue(BackKey{});
  g.f.RunFrames(2);
}

TEST(KeysWindow, F1OrQuestionMarkOpensItAndTheSameKeyOrBackClosesIt) {
  struct Case {
    const char* open;
    const char* close;  // nullptr: the back key
  };
  const Case cases[] = {{"f1", "f1"}, {"?", "?"}, {"f1", nullptr}, {"?", "f1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.open) + " then " + (c.close ? c.close : "back"));
    BootedGame g;
    ASSERT_TRUE(g.ok);
    Key(g, c.open);
    ASSERT_EQ(g.StackNames(), "Keys");
    Node* window = g.world().Find("Canvas/Keys");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->ActiveInHierarchy());
    EXPECT_EQ(g.world().Find("Canvas/Keys/Content/Rows/Row0/Key")->text->text, "Space, Enter");
    c.close ? Key(g, c.close) : Back(g);
    EXPECT_EQ(g.StackNames(), "");
    EXPECT_EQ(g.world().Find("Canvas/Keys"), nullptr);
    EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveInHierarchy());
  }
}

TEST(KeysWindow, TheSettingsKeysLineOpensItOverTheSettingsAndBackReturnsThere) {
  BootedGame g;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Setting"));
  g.f.RunSeconds(1);  // the settings slide in
  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Keys")) << g.f.LastError();
  EXPECT_EQ(g.StackNames(), "SettingPanel,Keys");
  // Its close button and the back key close only it.
  ASSERT_TRUE(g.f.Press("Canvas/Keys/Content/Close")) << g.f.LastError();
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "SettingPanel");
  ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/Keys")) << g.f.LastError();
  Back(g);
  EXPECT_EQ(g.StackNames(), "SettingPanel");
}

TEST(KeysWindow, AQuestionMarkTypedIntoANameIsNoKey) {
  BootedGame g;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/PlayLocalPlayer"));
  g.f.RunSeconds(1);
  ASSERT_TRUE(g.f.Press("Canvas/PlayerSelectionPanel/Content/Counts/TwoPlayer")) << g.f.LastError();
  ASSERT_TRUE(g.f.TapNode("Canvas/PlayerSelectionPanel/Content/TwoPlayer/Player1/InputField")) << g.f.LastError();
  ASSERT_NE(g.world().FocusedInput(), nullptr);
  Key(g, "?");
  EXPECT_EQ(g.StackNames(), "PlayerSelectionPanel");
  Key(g, "f1");  // F1 is never typed
  EXPECT_EQ(g.StackNames(), "PlayerSelectionPanel,Keys");
}

}  // namespace
}  // namespace pondra
