#include <gtest/gtest.h>

#include "accounts/score_manager.h"
#include "booted_game.h"
#include "match/gameplay.h"
#include "online/multiplayer_manager.h"
#include "platform/core/draw_list.h"
#include "results/win_kookari_collector.h"

namespace pondra {
namespace {

using test::BootedGame;

// A board as the menu makes it, with the collector driven directly: tokens handed in as the
// move hands them in when they reach the centre.
struct ResultBoard : BootedGame {
  // Requests in the order they were made, recorded here instead of being sent.
  std::vector<RecordRequest> writes;

  ResultBoard(bool online, bool computer, int players) {
    auto* score = ScoreManager::instace();
    // The callback captures this object, so the board must stay alive for as long as requests can
    // be made.
    score->webRequest = [this](const RecordRequest& r) { writes.push_back(r); };
    menu().IsOnline = online;
    menu().IsComputer = computer;
    // At most one of the three size flags becomes true, which also clears whatever an earlier
    // board left in the shared score manager.
    score->TwoPlayer = players == 2;
    score->FourPlayer = players == 4;
    score->ThreePlayer = players == 3;
    Node* board = menu().InitializeGameplay();
    Gameplay* g = board->GetComponent<Gameplay>();
    if (players == 2) g->LocalTwoPlayer();
    if (players == 3) g->LocalThreePlayer();
    if (players == 4) g->LocalFourPlayer();
    menu().WriteTextOfPlayer(players + 1);  // "Player1" ... as names
    f.RunFrames(1);
  }
  Gameplay& game() { return *Gameplay::Instance(); }
  WinKookariCollector& collector() { return *WinKookariCollector::Instance(); }
  // Hands in every token of the seat, so whatever the seat's completion triggers has already
  // happened when this returns.
  void Complete(Player seat) {
    for (Node* token : game().TokensOf(seat)) collector().AddInCollector(token);
  }
  // Counts the screens instead of looking for one, so that a second screen opened by mistake shows
  // up. Entries can be null, hence the test before the name is read.
  int ResultScreens() {
    int n = 0;
    for (auto& w : stack().stack) n += w && w->Name() == "WinningScreen";
    return n;
  }
  std::string ResultText() {
    // Gives a screen that was opened just now a frame in which to fill in its text.
    f.RunFrames(1);
    Node* r = world().Find("Canvas/WinningScreen/Content/Result");
    return r ? r->text->text : "<no screen>";
  }
};

TEST(Collector, CountsEachTokenOnceAndOnlyHidesAStranger) {
  ResultBoard b(false, false, 4);
  Node* counter = b.world().Find("Canvas/Gameplay/Content/WinCount/Player2/Text");
  Node* token = b.game().Player2Token[0];
  b.collector().AddInCollector(token);
  b.collector().AddInCollector(token);
  EXPECT_EQ(b.collector().Player2.size(), 1u);
  EXPECT_EQ(counter->text->text, "1");
  EXPECT_FALSE(token->ActiveSelf());
  Node* stranger = b.world().CreateNode("Token_1", b.world().Find("Canvas/Gameplay"));
  stranger->SetTag("Enemy");
  b.collector().AddInCollector(stranger);
  EXPECT_FALSE(stranger->ActiveSelf());
  EXPECT_EQ(
      b.collector().Player1.size() + b.collector().Player2.size() + b.collector().Player3.size() + b.collector().Player4.size(),
      1u);
  for (Node* t : b.game().Player2Token) b.collector().AddInCollector(t);
  EXPECT_EQ(counter->text->text, "4");
  EXPECT_TRUE(b.game().IsPlayer2Win);
}

TEST(Collector, OnePhoneFourSeatsGoesOnUntilThreeHaveCompleted) {
  ResultBoard b(false, false, 4);
  b.Complete(Player::Player2);
  b.Complete(Player::Player4);
  EXPECT_EQ(b.ResultScreens(), 0);
  EXPECT_FALSE(b.game().IsGameOver);
  b.Complete(Player::Player1);
  EXPECT_EQ(b.ResultScreens(), 1);
  // Once three seats are done the last place is settled, so Player3 is listed fourth without
  // having completed.
  EXPECT_EQ(ScoreManager::instace()->PlayerNameArray, (std::vector<std::string>{"Player2", "Player4", "Player1", "Player3"}));
  EXPECT_EQ(b.ResultText(), "Player2 WIN");
  EXPECT_EQ(b.world().Find("Canvas/WinningScreen/Content/Kookari1")->image->picture, "token_yellow_1");
  // A match on one phone sends no record.
  EXPECT_TRUE(b.writes.empty());
}

TEST(ResultScreen, OpeningWithNoFinishingOrderKeepsItsTemplateText) {
  BootedGame g;
  // No match has been played, so the screen finds no finishing order to show.
  Node* screen = g.world().Instantiate("MainMenu/WinningScreen", g.world().Find("Canvas"), "WinningScreen");
  ASSERT_NE(screen, nullptr);
  g.f.RunFrames(1);
  EXPECT_EQ(screen->Find("Content/Result")->text->text, "");
  EXPECT_TRUE(g.world().HasLogLine("result screen opened with no finishing order"));
}

TEST(ResultScreen, ConfettiFallsInFrontOfTheRibbonNotBehindIt) {
  BootedGame g;
  Node* screen = g.world().Instantiate("MainMenu/WinningScreen", g.world().Find("Canvas"), "WinningScreen");
  ASSERT_NE(screen, nullptr);
  g.f.RunFrames(1);
  DrawList list;
  BuildDrawList(g.world(), list);
  // Position in the draw list, where later items are painted over earlier ones; -1 means the node
  // is not drawn at all.
  auto placeOf = [&](const Node* n) {
    for (std::size_t i = 0; i < list.items.size(); ++i)
      if (list.items[i].node == n) return static_cast<long>(i);
    return -1L;
  };
  const long ribbonText = placeOf(screen->Find("Content/Ribbon/Text"));
  // A ribbon that is not drawn would give -1, and the comparisons below would then pass for any
  // confetti that is drawn.
  ASSERT_GE(ribbonText, 0);
  ASSERT_GE(placeOf(screen->Find("Content/Ribbon")), 0);
  Node* confetti = screen->Find("Content/Confetti");
  ASSERT_NE(confetti, nullptr);
  // With no children the loop below would check nothing and still pass.
  ASSERT_FALSE(confetti->Children().empty());
  for (auto& bit : confetti->Children()) EXPECT_GT(placeOf(bit.get()), ribbonText) << bit->Name();
}

TEST(Collector, AMatchWithoutASizeStaysUndecided) {
  ResultBoard b(false, true, 2);
  // Cleared only after the board was built, so two seats are playing while no size flag is set.
  // Completing a seat then has no size to be judged against.
  ScoreManager::instace()->TwoPlayer = false;
  b.Complete(Player::Player1);
  EXPECT_EQ(b.ResultScreens(), 0);
  EXPECT_FALSE(b.game().IsGameOver);
}

struct OnlineCase {
  const char* title;
  int players;
  std::vector<Player> completing;  // seats that complete, in order
  bool opponentsLeave;
  const char* text;
  // Expected increases over the starting counts of 5 and 2.
  int won, lost;
};

TEST(Collector, OnlineResultsShowOneScreenAndCountOneHand) {
  // The local player holds Player1, so another seat completing first is a loss. In the third case
  // a second seat completes after the result, which may not add a screen, a hand or a record.
  const OnlineCase cases[] = {
      {"two seats, the opponent first", 2, {Player::Player3}, false, "YOU LOSE", 0, 1},
      {"two seats, the player first", 2, {Player::Player1}, false, "YOU WIN", 1, 0},
      {"four seats, another seat first", 4, {Player::Player3, Player::Player2}, false, "YOU LOSE", 0, 1},
      {"four seats, every opponent left", 4, {}, true, "YOU WIN", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ResultBoard b(true, false, c.players);
    auto* score = ScoreManager::instace();
    // Different starting values reveal swapped or reset counters: a win must give 6 and 2, a loss
    // 5 and 3.
    score->WinningHands = 5;
    score->LosingHands = 2;
    // Set beforehand so that the check for false below proves that the result ended the game.
    MultiplayerManager::Instance()->IsGameRunning = true;
    for (Player seat : c.completing) b.Complete(seat);
    if (c.opponentsLeave) {
      b.collector().OpponentLeftRoom();
      b.collector().OpponentLeftRoom();  // a late report changes nothing
    }
    EXPECT_EQ(b.ResultScreens(), 1);
    EXPECT_FALSE(MultiplayerManager::Instance()->IsGameRunning);
    EXPECT_EQ(score->WinningHands, 5 + c.won);
    EXPECT_EQ(score->LosingHands, 2 + c.lost);
    ASSERT_EQ(b.writes.size(), 1u);
    // The body is parsed back to show that the hand was counted before the record was built: it
    // must hold the new totals, not the old ones.
    UserInformation sent;
    ASSERT_TRUE(UserInformation::FromJson(nlohmann::json::parse(b.writes[0].body), sent));
    EXPECT_EQ(sent.TotalWinningHands, 5 + c.won);
    EXPECT_EQ(sent.TotalLoseHands, 2 + c.lost);
    EXPECT_EQ(b.ResultText(), c.text);
    // Online matches report only a win or a loss and leave no finishing order behind.
    EXPECT_TRUE(score->PlayerNameArray.empty());
  }
}

TEST(Collector, TheRecordGoesOutAsAGuestOrAsAFacebookPlayer) {
  struct Case {
    const char* userId;
    const char* loginType;
    // True when the record is keyed by the device id, false when it is keyed by the user id.
    bool keyIsDevice;
  };
  // The second id contains a space and a slash, so it must be encoded to remain one segment of the
  // URL.
  for (const Case c : {Case{"", "Guest", true}, Case{"10158 77/x", "FB", false}}) {
    SCOPED_TRACE(c.loginType);
    ResultBoard b(true, false, 2);
    b.stack().user_id = c.userId;
    b.stack().UserName = "Ann";
    ScoreManager::instace()->FirebaseURL = "http://records.test/users/";
    b.Complete(Player::Player1);
    ASSERT_EQ(b.writes.size(), 1u);
    const std::string id = c.keyIsDevice ? b.world().DeviceId() : c.userId;
    EXPECT_EQ(b.writes[0].method, "PUT");
    EXPECT_EQ(b.writes[0].url, "http://records.test/users/" + PercentEncodeSegment(id) + ".json");
    UserInformation sent;
    ASSERT_TRUE(UserInformation::FromJson(nlohmann::json::parse(b.writes[0].body), sent));
    EXPECT_EQ(sent.UserName, "Ann");
    EXPECT_EQ(sent.LoginType, c.loginType);
    // The record holds the id as it is; only the URL carries the encoded form.
    EXPECT_EQ(sent.AccessToken, id);
  }
}

}  // namespace
}  // namespace pondra
