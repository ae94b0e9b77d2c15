#include <gtest/gtest.h>

#include "match/get_current_index.h"
#include "offline_game.h"
#include "platform/console/scripted_input.h"
#include "results/win_kookari_collector.h"

namespace pondra {
namespace {

using test::OfflineGame;

std::vector<std::string> Names(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

// The windows of the main scene named `name` that are not being destroyed.
int OpenWindows(World& world, const std::string& name) {
  int count = 0;
  if (Node* canvas = world.Find("Canvas"))
    for (auto& child : canvas->Children()) count += child->Name() == name && !child->IsPendingDestroy() && !child->IsDestroyed();
  return count;
}

// Queues a press of the button at `path` (or the back key, for "back") for the next frame
// without running it, so that several land in one frame.
void Queue(World& world, const std::string& path) {
  if (path == "back") {
    world.Input().Queue(BackKey{});
    return;
  }
  std::string error;
  ASSERT_TRUE(QueuePress(world, path, error)) << error;
}

struct ModeCase {
  const char* title;
  bool computer;
  int players;
  std::vector<std::string> typed;  // names typed for seats 1..n of the selection window
  std::vector<int> dice;           // every roll of the match, in order
  std::vector<std::string> order;  // the finishing order the result reads
  const char* text;
  const char* picture;
  bool winScreen;
};

// Every token starts one square before the centre: a 1 brings one home (and gives another
// roll), a 2 cannot move and passes the turn.
const ModeCase kModes[] = {
    {"AndroidTwoPlayer, the person completes first",
     true,
     2,
     {},
     {1, 1, 1, 1},
     Names({"You", "CPU1"}),
     "You WIN",
     "token_red_1",
     true},
    {"AndroidTwoPlayer, the computer completes first",
     true,
     2,
     {},
     {2, 1, 1, 1, 1},
     Names({"CPU1", "You"}),
     "CPU1 WIN",
     "token_red_1",
     false},
    {"AndroidThreePlayer, seat 2 completes first",
     true,
     3,
     {},
     {2, 1, 1, 1, 1},
     Names({"CPU1", "You", "CPU2"}),
     "CPU1 WIN",
     "token_red_1",
     false},
    {"AndroidFourPlayer, the person completes first",
     true,
     4,
     {},
     {1, 1, 1, 1},
     Names({"You", "CPU1", "CPU2", "CPU3"}),
     "You WIN",
     "token_red_1",
     true},
    {"LocalTwoPlayer, seat 3 completes first",
     false,
     2,
     Names({"Ann", ""}),
     {2, 1, 1, 1, 1},
     Names({"Player3", "Ann"}),
     "Player3 WIN",
     "token_blue_1",
     true},
    {"LocalThreePlayer, seats 2 then 3",
     false,
     3,
     Names({"Ann", "Bob", "Cy"}),
     {2, 1, 1, 1, 1, 1, 1, 1, 1},
     Names({"Bob", "Cy", "Ann"}),
     "Bob WIN",
     "token_yellow_1",
     true},
    {"LocalFourPlayer, seats 1, 3, 4",
     false,
     4,
     {},
     {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1},
     Names({"Player1", "Player3", "Player4", "Player2"}),
     "Player1 WIN",
     "token_red_1",
     true},
};

TEST(OfflineMatch, EachModeFromTheMenuPlaysToItsResultScreen) {
  for (const auto& c : kModes) {
    SCOPED_TRACE(c.title);
    OfflineGame g;
    int interstitialsBefore = AdManager::instance()->interstitialsShown;
    ASSERT_TRUE(g.StartFromMenu(c.computer, c.players, c.typed));
    EXPECT_EQ(AdManager::instance()->interstitialsShown, interstitialsBefore + 1);  // shown before the match
    EXPECT_EQ(g.StackNames(), "Gameplay");
    EXPECT_FALSE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
    g.PlaceAllAt(40);
    ASSERT_TRUE(g.PlayUntilResult(c.dice));
    // The frame the screen is made: the finishing order is complete, the board's tokens hidden.
    EXPECT_EQ(g.score().PlayerNameArray, c.order);
    EXPECT_TRUE(g.game()->IsGameOver);
    for (int k = 0; k < kSeatCount; ++k)
      for (Node* token : g.game()->TokensOf(static_cast<Player>(k))) EXPECT_FALSE(token->ActiveSelf()) << token->Path();
    EXPECT_EQ(g.StackNames(), "Gameplay,WinningScreen");
    g.f.RunFrames(1);  // the screen opens
    Node* screen = g.world().Find("Canvas/WinningScreen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Find("Content/Share") != nullptr, c.winScreen);
    EXPECT_EQ(screen->Find("Content/Result")->text->text, c.text);
    EXPECT_EQ(screen->Find("Content/Kookari1")->image->picture, c.picture);
    EXPECT_EQ(screen->Find("Content/Kookari2")->image->picture, c.picture);
    EXPECT_TRUE(g.score().PlayerNameArray.empty());
    EXPECT_EQ(g.score().KookariName, "");
    EXPECT_EQ(g.score().WinningHands + g.score().LosingHands, 0);  // offline results never count
  }
}

TEST(OfflineMatch, TheBoardShowsTheTypedOrTheFixedNames) {
  struct Case {
    bool computer;
    int players;
    std::vector<std::string> typed;
    std::vector<std::pair<int, std::string>> labels;  // seat, name on the board
  };
  const Case cases[] = {
      {false, 2, Names({"Ann", ""}), {{1, "Ann"}, {3, "Player3"}}},
      {false, 4, Names({"", "Bob", "", "Dee"}), {{1, "Player1"}, {2, "Bob"}, {3, "Player3"}, {4, "Dee"}}},
      {true, 3, {}, {{1, "You"}, {2, "CPU1"}, {3, "CPU2"}}},
  };
  for (const auto& c : cases) {
    OfflineGame g;
    ASSERT_TRUE(g.StartFromMenu(c.computer, c.players, c.typed));
    const std::string* names[] = {&g.menu().Player1Name, &g.menu().Player2Name, &g.menu().Player3Name, &g.menu().Player4Name};
    for (auto& [seat, name] : c.labels) {
      SCOPED_TRACE(name);
      Node* label = g.world().Find("Canvas/Gameplay/Content/PlayerNamePanel/Player" + std::to_string(seat) + "/Text");
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text->text, name);
      EXPECT_EQ(*names[seat - 1], name);
    }
  }
}

TEST(OfflineMatch, TheCounterOfASeatCountsItsFinishedTokens) {
  OfflineGame g;
  ASSERT_TRUE(g.StartFromMenu(false, 2));
  g.PlaceAllAt(40);
  Node* counter = g.world().Find("Canvas/Gameplay/Content/WinCount/Player1/Text");
  ASSERT_NE(counter, nullptr);
  g.world().Random().QueueInt(1);
  ASSERT_TRUE(g.f.Press(g.game()->Dices[0]->Path()));
  ASSERT_TRUE(g.f.RunUntil([&] { return g.game()->MovableKookari.size() == 4; }, 1));
  g.f.TapNode(g.game()->Player1Token[1]->Path());
  ASSERT_TRUE(g.f.RunUntil([&] { return counter->text->text == "1"; }, 2));
  int hidden = 0;
  for (Node* t : g.game()->Player1Token) hidden += t->ActiveSelf() ? 0 : 1;
  EXPECT_EQ(hidden, 1);  // taken off the board at once
}

struct LeaveCase {
  const char* how;
  bool home;  // the Home button, else the back key
};

TEST(OfflineMatch, HomeAndBackOnTheResultReturnToTheMenuWithEverythingReset) {
  for (const LeaveCase c : {LeaveCase{"Home button", true}, LeaveCase{"back key", false}}) {
    SCOPED_TRACE(c.how);
    OfflineGame g;
    ASSERT_TRUE(g.StartFromMenu(true, 4));
    g.PlaceAllAt(40);
    ASSERT_TRUE(g.PlayUntilResult({1, 1, 1, 1}));
    g.f.RunFrames(1);
    Node* board = g.world().Find("Canvas/Gameplay");
    if (c.home)
      ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Home"));
    else
      g.f.Back();
    EXPECT_EQ(g.StackNames(), "");
    EXPECT_TRUE(board->IsDestroyed());
    EXPECT_EQ(g.world().Find("Canvas/WinningScreen"), nullptr);
    EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
    EXPECT_FALSE(g.menu().IsComputer || g.menu().IsOnline);
    EXPECT_EQ(g.menu().Player1Name + g.menu().Player2Name + g.menu().Player3Name + g.menu().Player4Name, "");
    EXPECT_FALSE(g.score().TwoPlayer || g.score().ThreePlayer || g.score().FourPlayer);
    g.CloseInterstitial();
    // And a new match starts cleanly from there.
    ASSERT_TRUE(g.StartFromMenu(false, 2));
    EXPECT_EQ(g.menu().Player1Name, "Player1");
  }
}

TEST(OfflineMatch, QuitConfirmationDuringAMatchNoKeepsPlayingYesReturnsToTheMenu) {
  OfflineGame g;
  ASSERT_TRUE(g.StartFromMenu(true, 2));
  Node* board = g.world().Find("Canvas/Gameplay");
  g.f.Back();
  EXPECT_EQ(g.StackNames(), "Gameplay,Confirmation");
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/NO"));
  EXPECT_EQ(g.StackNames(), "Gameplay,Confirmation");  // the dialog leaves one frame later
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "Gameplay");
  EXPECT_FALSE(board->IsDestroyed());
  EXPECT_FALSE(g.world().Find("Canvas/MainMenu")->ActiveSelf());

  g.f.RunSeconds(1.5);  // the next interstitial has loaded
  int interstitialsBefore = AdManager::instance()->interstitialsShown;
  g.f.Back();
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/YES"));
  EXPECT_TRUE(board->IsDestroyed());  // at the end of the answer's frame
  EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
  EXPECT_EQ(AdManager::instance()->interstitialsShown, interstitialsBefore + 1);
  EXPECT_EQ(g.StackNames(), "<gone>,Confirmation");
  EXPECT_FALSE(g.menu().IsComputer);
  EXPECT_EQ(g.menu().Player1Name, "");
  EXPECT_FALSE(g.score().TwoPlayer);
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "");  // the dialog and the board's entry, one frame later
  EXPECT_FALSE(g.f.backend().quitRequested);
}

// A dialog answers once: a second answer, in the same frame or in the next one while the dialog
// is still closing, changes nothing (before, YES twice quit the game and NO twice destroyed the
// board and left a blank screen).
TEST(OfflineMatch, TheQuitConfirmationAnswersOnceHoweverOftenItIsTapped) {
  struct Case {
    const char* first;
    const char* second;
    bool sameFrame;
    bool leaves;  // the match is left (YES), else it goes on (NO)
  };
  const Case cases[] = {
      {"YES", "YES", false, true},  {"YES", "YES", true, true},   {"YES", "NO", false, true},
      {"YES", "back", false, true}, {"NO", "NO", false, false},   {"NO", "NO", true, false},
      {"NO", "YES", false, false},  {"NO", "back", false, false}, {"NO", "back", true, false},
  };
  auto check = [](const Case& c) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second
                                    << (c.sameFrame ? " in the same frame" : " one frame later"));
    OfflineGame g;
    ASSERT_TRUE(g.StartFromMenu(true, 2));
    Ref<Node> board = g.world().Find("Canvas/Gameplay")->AsRef();
    g.f.Back();
    ASSERT_EQ(g.StackNames(), "Gameplay,Confirmation");
    const std::string dialog = "Canvas/Confirmation/Content/";
    Queue(g.world(), dialog + c.first);
    if (!c.sameFrame) g.f.RunFrames(1);
    Queue(g.world(), std::string(c.second) == "back" ? "back" : dialog + c.second);
    g.f.RunFrames(3);
    EXPECT_FALSE(g.f.backend().quitRequested);
    EXPECT_FALSE(g.world().QuitRequested());
    EXPECT_EQ(OpenWindows(g.world(), "Confirmation"), 0);
    EXPECT_EQ(g.StackNames(), c.leaves ? "" : "Gameplay");
    EXPECT_EQ(board.Get() == nullptr, c.leaves);
    EXPECT_EQ(g.world().Find("Canvas/MainMenu")->ActiveSelf(), c.leaves);
  };
  for (const auto& c : cases) check(c);
}

// A window opened by a button opens once, and the back key takes no answer while a window is
// being opened (the selection window is made a frame after the tap). Before, a double tap made
// two selection windows, one of which stayed over the menu after the match, and a back key in the
// frame before the window opened put a quit dialog under it.
TEST(OfflineMatch, ThePlayerSelectionOpensOnceAndTheMenuIsCleanAfterTheMatch) {
  const std::string menu = "Canvas/MainMenu/";
  struct Case {
    const char* title;
    std::vector<std::vector<std::string>> frames;  // the presses of each frame
  };
  const Case cases[] = {
      {"Play vs Computer twice in one frame", {{menu + "PlayVsComputer", menu + "PlayVsComputer"}}},
      {"Play vs Computer twice one frame apart", {{menu + "PlayVsComputer"}, {menu + "PlayVsComputer"}}},
      {"Play vs Computer, then Play Local in the same frame", {{menu + "PlayVsComputer", menu + "PlayLocalPlayer"}}},
      {"back in the frame before the window opens", {{menu + "PlayVsComputer"}, {"back"}}},
  };
  // Each case on its own (a failed assertion ends only its case).
  auto check = [](const Case& c) {
    SCOPED_TRACE(c.title);
    OfflineGame g;
    for (auto& presses : c.frames) {
      for (auto& press : presses) Queue(g.world(), press);
      g.f.RunFrames(1);
    }
    g.f.RunFrames(2);
    EXPECT_EQ(g.StackNames(), "PlayerSelectionPanel");
    EXPECT_EQ(OpenWindows(g.world(), "PlayerSelectionPanel"), 1);
    EXPECT_EQ(OpenWindows(g.world(), "Confirmation"), 0);
    EXPECT_TRUE(g.menu().IsComputer);  // the first tap's choice

    ASSERT_TRUE(g.StartFromSelection(2));
    EXPECT_EQ(g.StackNames(), "Gameplay");
    g.PlaceAllAt(40);
    ASSERT_TRUE(g.PlayUntilResult({1, 1, 1, 1}));
    g.f.RunFrames(1);
    ASSERT_TRUE(g.f.Press("Canvas/WinningScreen/Content/Home"));
    g.f.RunFrames(1);
    EXPECT_EQ(g.StackNames(), "");
    for (const char* window : {"PlayerSelectionPanel", "Confirmation", "Gameplay", "WinningScreen"})
      EXPECT_EQ(OpenWindows(g.world(), window), 0) << window;
    EXPECT_TRUE(g.world().Find("Canvas/MainMenu")->ActiveSelf());
  };
  for (const auto& c : cases) check(c);
}

// The selection window's start, tapped twice in one frame: the first tap closes the window, and a
// window closed in this frame takes no second tap, so one board is made.
TEST(OfflineMatch, StartTappedTwiceInOneFrameMakesOneBoard) {
  OfflineGame g;
  ASSERT_TRUE(g.f.Press("Canvas/MainMenu/PlayLocalPlayer"));
  g.f.RunFrames(1);
  Queue(g.world(), "Canvas/PlayerSelectionPanel/Content/GameStart");
  Queue(g.world(), "Canvas/PlayerSelectionPanel/Content/GameStart");
  g.f.RunFrames(1);
  g.CloseInterstitial();
  g.f.RunFrames(1);
  EXPECT_EQ(g.StackNames(), "Gameplay");
  EXPECT_EQ(OpenWindows(g.world(), "Gameplay"), 1);
  EXPECT_EQ(OpenWindows(g.world(), "PlayerSelectionPanel"), 0);
}

// What a person sees of the board: every token's place and square, the roll, the seat to move and
// the turn arrow.
struct BoardView {
  std::vector<Vec3> places;
  std::vector<int> squares;
  int dice;
  Player turn;
  Vec3 arrow;
  bool operator==(const BoardView&) const = default;
};

BoardView Look(Gameplay& game) {
  BoardView v{{}, {}, game.Dice1, game.PlayerTurn, game.GetNode().Find("Board/TurnArrow")->anchoredPosition};
  for (int k = 0; k < kSeatCount; ++k)
    for (Node* token : game.TokensOf(static_cast<Player>(k))) {
      v.places.push_back(token->anchoredPosition);
      v.squares.push_back(KookariIndex(token));
    }
  return v;
}

// Something due at exact game time `due` was first seen after the frame that ended at `seenAt`.
::testing::AssertionResult SeenInItsFrame(double seenAt, double due, double step) {
  if (seenAt >= due - 1e-9 && seenAt < due + step - 1e-9) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "seen at " << seenAt << ", due at " << due;
}

// While a window lies over the board of a computer match, the computer's waits, its walk and the
// turn arrow stand still; when it closes they go on with exactly the time they had left.
TEST(OfflineMatch, AWindowOverAComputerMatchStopsItsClockUntilItCloses) {
  struct Cover {
    const char* title;
    std::function<void(OfflineGame&)> open, close;
  };
  const Cover covers[] = {
      {"settings", [](OfflineGame& g) { ASSERT_TRUE(g.f.Press("Canvas/Gameplay/Content/Setting")); },
       [](OfflineGame& g) { ASSERT_TRUE(g.f.Press("Canvas/SettingPanel/Content/CloseBtn")); }},
      {"quit confirmation", [](OfflineGame& g) { g.f.Back(); },
       [](OfflineGame& g) { ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/NO")); }},
  };
  auto check = [](const Cover& cover) {
    SCOPED_TRACE(cover.title);
    OfflineGame g;
    ASSERT_TRUE(g.StartFromMenu(true, 2));
    const double step = g.f.FrameStep();
    Gameplay& game = *g.game();
    Node* runner = game.Player3Token[0];
    game.PlaceKookari(runner, 5);
    const Vec3 start = runner->anchoredPosition;
    // The person's 2 moves nothing (every token in the yard): the computer's turn starts at once.
    g.world().Random().QueueInt(2);
    g.world().Random().QueueInt(4);
    ASSERT_TRUE(g.f.Press(game.Dices[0]->Path()));
    const double rollDue = g.world().Time() + 2.0;
    ASSERT_EQ(game.PlayerTurn, Player::Player3);

    // 0.5 s into the computer's 2.0 s wait a window opens over the board for 6 s.
    g.f.RunSeconds(0.5);
    cover.open(g);
    double left = rollDue - g.world().Time();
    BoardView before = Look(game);
    g.f.RunSeconds(6.0);
    EXPECT_EQ(Look(game), before);
    cover.close(g);
    ASSERT_TRUE(g.f.RunUntil([&] { return g.StackNames() == "Gameplay"; }, 1));
    double rolled = g.world().Time() + left;
    ASSERT_TRUE(g.f.RunUntil([&] { return game.Dice1 == 4; }, 3));
    EXPECT_TRUE(SeenInItsFrame(g.world().Time(), rolled, step));

    // 1.0 s after the roll the computer walks its token 4 squares, 0.12 s each; 0.2 s into the
    // walk the window opens again.
    const double walkEnds = rolled + 1.0 + 4 * 0.12;
    ASSERT_TRUE(g.f.RunUntil([&] { return game.IsDice1IsMovable; }, 2));
    g.f.RunSeconds(0.2);
    cover.open(g);
    left = walkEnds - g.world().Time();
    before = Look(game);
    EXPECT_NE(runner->anchoredPosition, start);  // caught on its way
    g.f.RunSeconds(6.0);
    EXPECT_EQ(Look(game), before);
    EXPECT_EQ(KookariIndex(runner), 5);
    cover.close(g);
    ASSERT_TRUE(g.f.RunUntil([&] { return g.StackNames() == "Gameplay"; }, 1));
    const double landed = g.world().Time() + left;
    ASSERT_TRUE(g.f.RunUntil([&] { return KookariIndex(runner) == 9; }, 2));
    EXPECT_TRUE(SeenInItsFrame(g.world().Time(), landed, step));
    EXPECT_EQ(game.PlayerTurn, Player::Player1);
  };
  for (const auto& cover : covers) check(cover);
}

TEST(OfflineMatch, AMatchLeftBeforeItsResultLeavesNoNamesForTheNext) {
  OfflineGame g;
  ASSERT_TRUE(g.StartFromMenu(false, 3));
  g.PlaceAllAt(40);
  // Seat 1 completes; three seats on one phone play on, and then the match is left.
  ASSERT_TRUE(g.PlayUntil({1, 1, 1, 1}, [&] { return g.game()->IsPlayer1Win; }));
  EXPECT_EQ(g.score().PlayerNameArray, Names({"Player1"}));
  g.f.Back();
  ASSERT_TRUE(g.f.Press("Canvas/Confirmation/Content/YES"));
  g.f.RunFrames(1);
  g.CloseInterstitial();

  // The next match's result reads only its own names.
  ASSERT_TRUE(g.StartFromMenu(false, 2));
  EXPECT_TRUE(g.score().PlayerNameArray.empty());
  g.PlaceAllAt(40);
  ASSERT_TRUE(g.PlayUntilResult({2, 1, 1, 1, 1}));
  EXPECT_EQ(g.score().PlayerNameArray, Names({"Player3", "Player1"}));
  g.f.RunFrames(1);
  EXPECT_EQ(g.world().Find("Canvas/WinningScreen/Content/Result")->text->text, "Player3 WIN");
}

}  // namespace
}  // namespace pondra
