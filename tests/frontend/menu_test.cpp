#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "accounts/score_manager.h"
#include "booted_game.h"
#include "frontend/login_texts.h"
#include "frontend/main_screen.h"
#include "frontend/singleton_class.h"
#include "frontend/sounds_manager.h"
#include "platform/console/scripted_input.h"
#include "platform/core/audio_source.h"
#include "platform/core/draw_list.h"

namespace pondra {
namespace {

using test::BootedGame;

// Keeps child order, which lets the boot tests compare the order of creation as well as the set of
// names.
std::vector<std::string> PersistentNames(World& w) {
  std::vector<std::string> names;
  for (auto& child : w.PersistentRoot().Children()) names.push_back(child->Name());
  return names;
}

TEST(Boot, SplashGoesOnToTheMainMenuWithTheSevenManagersMadeOnceInOrder) {
  BootedGame g;
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.world().Scenes().ActiveSceneName(), "Game Screen");
  // In the order of the table; a manager whose template is not part of the game is skipped.
  std::vector<std::string> order;
  for (const char* name :
       {"SoundsManager", "ScoreManager", "InputController", "AdManager", "StackManager", "MultiplayerManager", "DailyReward"})
    if (g.world().Templates().Exists(std::string("Managers/") + name)) order.push_back(name);
  EXPECT_GE(order.size(), 5u);
  EXPECT_EQ(PersistentNames(g.world()), order);
  // The guest's name is the end of the device identifier.
  const std::string& id = g.world().DeviceId();
  EXPECT_EQ(g.world().Find("Canvas/MainMenu/Profile/Name")->text->text, id.substr(id.size() - 8));

  // Back to the login scene and into the main scene again: no manager is made twice.
  g.world().Scenes().LoadSceneAsync(0);
  g.f.RunUntil([&] { return g.world().Scenes().ActiveSceneName() == "Game Screen" && MainScreen::instace(); }, 5);
  EXPECT_EQ(PersistentNames(g.world()), order);
  for (const char* tag : {"sound", "score", "input", "stack", "online"})
    EXPECT_EQ(g.world().FindAllWithTag(tag).size(), 1u) << tag;
}

TEST(Boot, AManagerWithoutATemplateIsLoggedAndSkipped) {
  HeadlessFixture f;
  World::Scope s(f.world());
  RegisterGameComponents();
  auto singleton = std::make_shared<SingletonClass>();
  // Must come before AttachComponent: no frame runs between attaching and the checks below, so the
  // managers are made during the attach itself.
  singleton->Configure({{"admobManagerInstance", "Managers/NoSuchManager"}, {"DailyRewardManager", "Managers/NoSuchBonus"}});
  f.world().CreateNode("Managers")->AttachComponent(singleton);
  EXPECT_TRUE(f.world().HasLogLine("no template 'Managers/NoSuchManager'"));
  // The two managers given missing templates are absent; the other five keep their order.
  EXPECT_EQ(PersistentNames(f.world()),
            (std::vector<std::string>{"SoundsManager", "ScoreManager", "InputController", "StackManager", "MultiplayerManager"}));
}

TEST(MainMenu, OnlineEntriesWithoutAConnectionOnlySayThereIsNone) {
  BootedGame g;
  for (const char* button : {"Canvas/MainMenu/PlayOnline", "Canvas/MainMenu/PlayWithFriends"}) {
    ASSERT_TRUE(g.f.Press(button)) << g.f.LastError();
    g.f.RunFrames(1);
  }
  // One toast for each of the two presses, and no window opened by either.
  EXPECT_EQ(g.f.backend().toasts, (std::vector<std::string>{"No Internet Connection", "No Internet Connection"}));
  EXPECT_EQ(g.StackNames(), "");
}

TEST(MainMenu, AGuestHasTheGuestPictureTheLoginLabelAndNoLeaderboard) {
  BootedGame g;
  EXPECT_EQ(g.world().Find("Canvas/MainMenu/Profile/Picture")->image->picture, "avatar_guest");
  EXPECT_EQ(g.world().Find("Canvas/MainMenu/Profile/Login/Text")->text->text, "Login");
  EXPECT_FALSE(g.f.Press("Canvas/MainMenu/BottomBar/LeaderBoard"));
  EXPECT_EQ(g.world().Find("Canvas/MainMenu/Online/Count")->text->text, "0");
  // A tap on the dark button opens nothing but says that accounts have a leaderboard.
  ASSERT_TRUE(g.f.TapNode("Canvas/MainMenu/BottomBar/LeaderBoard")) << g.f.LastError();
  g.f.RunFrames(1);
  EXPECT_FALSE(g.world().Find("Canvas/MainMenu/BottomBar/LeaderBoard")->button->interactable);
  EXPECT_EQ(g.StackNames(), "");
  EXPECT_EQ(g.f.backend().toasts, (std::vector<std::string>{kGuestLeaderboardText}));
}

// A node's box on the canvas (no rotation).
struct CanvasBox {
  float left, right, bottom, top;
};
CanvasBox BoxOf(const Node& n) {
  const CanvasTransform t = ComputeCanvasTransform(n);
  const float hw = n.size.x * t.scale.x / 2, hh = n.size.y * t.scale.y / 2;
  return {t.position.x - hw, t.position.x + hw, t.position.y - hh, t.position.y + hh};
}
bool Overlap(const CanvasBox& a, const CanvasBox& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

TEST(MainMenu, DiceStatsStandsInTheButtonsColumnAndTheBannerTextClearsItsCoin) {
  BootedGame g;
  Node* stats = g.world().Find("Canvas/MainMenu/DiceStats");
  Node* play = g.world().Find("Canvas/MainMenu/PlayWithFriends");
  ASSERT_TRUE(stats && play);
  const CanvasBox s = BoxOf(*stats), column = BoxOf(*play);
  EXPECT_GE(s.left, column.left);
  EXPECT_LE(s.right, column.right) << "not out at the screen's edge";
  for (auto& child : g.world().Find("Canvas/MainMenu")->Children()) {
    if (child.get() == stats || !child->ActiveSelf() || child->Name() == "Decor") continue;
    for (Node* part : {child.get(), child->Find("Label"), child->Find("Count")})
      if (part && part->size.x > 0) EXPECT_FALSE(Overlap(s, BoxOf(*part))) << part->Path();
  }
  Node* coin = g.world().Find("AdManager/HouseBanner/Coin");
  Node* text = g.world().Find("AdManager/HouseBanner/Text");
  ASSERT_TRUE(coin && text);
  EXPECT_GE(BoxOf(*text).left, BoxOf(*coin).right + 8) << "the banner's text keeps clear of its coin";
}

TEST(MainMenu, OnlyTheDevicesVeryFirstMenuGreetsANewcomerLaterOnesWelcomeBack) {
  // Shared by the three starts below, which stand for one device being started again and again.
  test::TempFolder folder;
  auto greeting = [](BootedGame& g) { return g.world().Find("Canvas/MainMenu/Profile/Caption")->text->text; };
  {
    // The inner block ends the first game before the next one opens the same folder.
    BootedGame first(folder.Path());
    EXPECT_EQ(greeting(first), kFirstGreeting);
    // If the two texts were equal, the comparison above could not tell a newcomer from a returning
    // player.
    EXPECT_NE(std::string(kFirstGreeting), "Welcome back");
  }
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    BootedGame later(folder.Path());
    EXPECT_EQ(greeting(later), "Welcome back");
  }
}

TEST(MainMenu, ProfileWindowShowsTheGuestAndTheCountsAndClosesWithItsButton) {
  BootedGame g;
  // Two different values, so that swapped labels would fail the test.
  ScoreManager::instace()->WinningHands = 7;
  ScoreManager::instace()->LosingHands = 3;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/Profile"));
  EXPECT_EQ(g.StackNames(), "PlayerInfo");
  auto text = [&](const char* path) { return g.world().Find(std::string("Canvas/PlayerInfo/Content/") + path)->text->text; };
  EXPECT_EQ(text("UserName"), g.world().Find("Canvas/MainMenu/Profile/Name")->text->text);
  EXPECT_EQ(text("LoginType"), "Guest Login");
  EXPECT_EQ(text("WinHands/Value"), "7");
  EXPECT_EQ(text("LoseHands/Value"), "3");
  ASSERT_TRUE(g.f.Press("Canvas/PlayerInfo/Content/Closebtn"));
  EXPECT_EQ(g.StackNames(), "");
}

// A double tap (two taps landing in one frame) opens a menu window once, and one back closes it.
TEST(MainMenu, AWindowOpensOnceHoweverOftenItsButtonIsTappedInOneFrame) {
  const std::pair<const char*, const char*> buttons[] = {
      {"BottomBar/Profile", "PlayerInfo"},
      {"BottomBar/Setting", "SettingPanel"},
      {"BottomBar/MoreApp", "More Apps"},
      {"BottomBar/FortuneWheel", "Lucky Slots"},
  };
  for (auto [button, window] : buttons) {
    SCOPED_TRACE(window);
    BootedGame g;
    // QueuePress only queues the tap, so both taps are still waiting when the single frame below
    // handles them.
    for (int i = 0; i < 2; ++i) {
      std::string error;
      ASSERT_TRUE(QueuePress(g.world(), std::string("Canvas/MainMenu/") + button, error)) << error;
    }
    g.f.RunFrames(1);
    EXPECT_EQ(g.StackNames(), window);
    int made = 0;
    // Counts the nodes under the canvas as well, because a duplicate window could exist without
    // showing in the stack. The permanent "Lucky Slots" window is found here once even though
    // nothing creates it on the press.
    for (auto& child : g.world().Find("Canvas")->Children()) made += child->Name() == window;
    EXPECT_EQ(made, 1);
    g.f.Back();
    EXPECT_EQ(g.StackNames(), "");
  }
}

// The back key waits while the selection window is being opened; a window that never opens (the
// menu went with its scene meanwhile) leaves the stack answering again.
TEST(MainMenu, AnOpeningThatNeverCompletesDoesNotBlockTheBackKey) {
  BootedGame g;
  std::string error;
  ASSERT_TRUE(QueuePress(g.world(), "Canvas/MainMenu/PlayVsComputer", error)) << error;
  g.f.RunFrames(1);
  // The panel comes a frame later than the press, so at this point the stack is still marked as
  // opening.
  EXPECT_TRUE(g.stack().IsOpening());
  g.world().Scenes().LoadSceneAsync(0);
  g.f.RunFrames(1);  // the login scene replaces the menu and its waiting routine
  EXPECT_FALSE(g.stack().IsOpening());
  ASSERT_TRUE(g.f.RunUntil([&] { return g.world().Scenes().ActiveSceneName() == "Game Screen" && MainScreen::instace(); }, 5));
  g.f.RunFrames(1);
  // A stack stuck in its opening state would swallow this key and no confirmation would appear.
  g.f.Back();
  EXPECT_EQ(g.StackNames(), "Confirmation");
}

TEST(MainMenu, RateUsOpensTheStorePage) {
  BootedGame g;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/RateUs"));
  ASSERT_EQ(g.f.backend().openedUrls.size(), 1u);
  EXPECT_EQ(g.f.backend().openedUrls[0], g.menu().playLink);
}

TEST(MainMenu, ANewerRemoteVersionOpensTheUpdateDialog) {
  BootedGame g;
  // 1.6 does not count as newer and opens nothing, while 1.7 does.
  g.menu().HandleRemoteUpdate(1.6f);
  EXPECT_EQ(g.StackNames(), "");
  g.menu().HandleRemoteUpdate(1.7f);
  EXPECT_EQ(g.StackNames(), "ShowUpdate");
  ASSERT_TRUE(g.f.Press("Canvas/ShowUpdate/Content/Update"));
  // Update opens the store page but leaves the dialog up, which is why Close can still be pressed
  // next.
  EXPECT_EQ(g.f.backend().openedUrls.back(), g.menu().playLink);
  ASSERT_TRUE(g.f.Press("Canvas/ShowUpdate/Content/Close"));
  EXPECT_EQ(g.StackNames(), "");
}

TEST(QuitConfirmation, AtTheMainMenuNoClosesItOnTheNextFrameAndYesQuits) {
  BootedGame g;
  g.f.Back();
  EXPECT_EQ(g.StackNames(), "Confirmation");
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/NO"));
  EXPECT_EQ(g.StackNames(), "Confirmation");  // the answer's routine waits one frame
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "");
  g.f.RunFrames(1);
  // The window leaves the stack one frame after the answer and has left the world by the frame
  // after that.
  EXPECT_EQ(g.world().Find("Canvas/Confirmation"), nullptr);

  g.f.Back();
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/YES"));
  EXPECT_TRUE(g.f.backend().quitRequested);
}

TEST(WindowTransition, ContentFliesInFromItsStartToTheCentreInAboutFourTenths) {
  BootedGame g;
  g.f.Back();
  Node* content = g.world().Find("Canvas/Confirmation/Content");
  g.f.RunFrames(1);  // the window starts: the content jumps to its start position
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, -900);
  g.f.RunSeconds(0.2);
  // The path runs from -900 to 0, so its middle is -450. Steady motion would be about there after
  // half the time; easing out has to be past it.
  EXPECT_GT(content->anchoredPosition.y, -450);  // ease-out: more than half way at half time
  g.f.RunSeconds(0.21);
  // Compared exactly: the movement must end on the centre itself and not merely near it. The two
  // runs add up to 0.41 s, just over the length of the flight.
  EXPECT_EQ(content->anchoredPosition, (Vec3{0, 0, 0}));
}

TEST(WindowTransition, TheMoreAppsCloseButtonFliesInWithItsCard) {
  BootedGame g;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/BottomBar/MoreApp")) << g.f.LastError();
  Node* content = g.world().Find("Canvas/More Apps/Content");
  Node* close = g.world().Find("Canvas/More Apps/CloseBtn");
  ASSERT_TRUE(content && close);
  const Vec3 onCard{290, 420, 0};  // its place on the card, in the template
  for (int frame = 0; frame < 30; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_NEAR(close->anchoredPosition.x - content->anchoredPosition.x, onCard.x, 1e-3);
    EXPECT_NEAR(close->anchoredPosition.y - content->anchoredPosition.y, onCard.y, 1e-3);
    g.f.RunFrames(1);
  }
  EXPECT_EQ(close->anchoredPosition, onCard);
}

}  // namespace
}  // namespace pondra
