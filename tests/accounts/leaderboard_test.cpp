// The leaderboard's rows, the menu's picture and the online results written to the record.
#include <gtest/gtest.h>

#include "frontend/leaderboard.h"
#include "login_fixture.h"
#include "results/win_kookari_collector.h"

namespace pondra::test {
namespace {

using pondra::testing::ServerHarness;

std::string Row(const std::string& name, const std::string& kind, int wins, const std::string& token = "t") {
  return R"({"UserName":")" + name + R"(","AccessToken":")" + token + R"(","LoginType":")" + kind + R"(","TotalWinningHands":)" +
         std::to_string(wins) + "}";
}

TEST(TopRowsTest, OnlyAccountRowsByWinsStableAndCut) {
  struct Case {
    const char* what;
    std::string body;
    int count;
    std::vector<std::string> names;
  };
  std::string twelve = "{";
  for (int i = 0; i < 12; ++i)
    twelve += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":" + Row("p" + std::to_string(i), "FB", i));
  twelve += "}";
  const Case cases[] = {
      {"5, 9, 5 and a guest with 20",
       "{\"a\":" + Row("A", "FB", 5) + ",\"b\":" + Row("B", "FB", 9) + ",\"c\":" + Row("C", "FB", 5) +
           ",\"g\":" + Row("G", "Guest", 20) + "}",
       10,
       {"B", "A", "C"}},
      {"twelve rows, ten kept", twelve, 10, {"p11", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2"}},
      {"no records", "null", 10, {}},
      {"members that are not records", R"({"x":3,"y":"text","z":)" + Row("Z", "FB", 1) + "}", 10, {"Z"}},
  };
  for (const auto& c : cases) {
    std::vector<UserInformation> rows;
    ASSERT_TRUE(TopFacebookRows(c.body, c.count, rows)) << c.what;
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.UserName);
    EXPECT_EQ(names, c.names) << c.what;
    for (const auto& r : rows) EXPECT_EQ(r.TotalLoseHands, 0) << c.what << ": a missing count reads 0";
  }
  std::vector<UserInformation> rows;
  EXPECT_FALSE(TopFacebookRows("{\"a\":", 10, rows)) << "a cut answer is a failed load";
  EXPECT_FALSE(TopFacebookRows("[1,2]", 10, rows));
}

class MenuTest : public ::testing::Test {
 protected:
  // Declared before side_, whose initializer needs the running server's address.
  ServerHarness server_;
  ServerSide side_{server_.HttpBase()};
  TempFolder dir_;

  // An account with a record of `wins`; its id.
  std::string Account(const std::string& name, int wins) {
    const auto login = side_.Login(name, "pw");
    EXPECT_TRUE(login.ok);
    EXPECT_TRUE(side_
                    .Put(login.user_id, login.token,
                         {{"UserName", name}, {"AccessToken", login.user_id}, {"LoginType", "FB"}, {"TotalWinningHands", wins}})
                    .Ok());
    return login.user_id;
  }
  std::unique_ptr<LoginGame> LoggedIn(const std::string& name) {
    WriteDeviceId(dir_.Path(), kDeviceId);
    auto game = std::make_unique<LoginGame>(server_.RoomsUrl(), dir_.Path());
    EXPECT_TRUE(game->LoginButtonsShown());
    EXPECT_TRUE(game->AccountLogin(name, "pw"));
    EXPECT_TRUE(game->WaitReal([&] { return game->OnMainMenu(); }));
    game->f().RunFrames(2);
    return game;
  }
};

TEST_F(MenuTest, TheLeaderboardShowsTheTenAccountsWithMostWinsWithTheirPictures) {
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(Account("player" + std::to_string(i), i * 3 % 7));
  auto game = LoggedIn("player0");
  Node* board = game->world().Find("Canvas/LeaderBoard");
  ASSERT_NE(board, nullptr);
  // The menu's own picture came from the server's picture endpoint.
  ASSERT_TRUE(game->WaitReal([&] { return game->f().backend().addedPictures.count("player:" + ids[0]) == 1; }));
  EXPECT_EQ(game->world().Find("Canvas/MainMenu/Profile/Picture")->image->picture, "player:" + ids[0]);

  ASSERT_TRUE(game->f().Press("Canvas/MainMenu/BottomBar/LeaderBoard"));
  EXPECT_TRUE(board->Find("Content/Loading")->ActiveSelf());
  ASSERT_TRUE(game->WaitReal([&] { return !board->Find("Content/Loading")->ActiveSelf(); }));
  // Wins i*3%7 for i = 0..11: 6 (i=2, 9), 5 (4, 11), 4 (6), 3 (1, 8), 2 (3, 10), 1 (5), 0 (0, 7);
  // equal counts in the order of the answer, which lists records by key.
  auto byKey = [&](int a, int b) { return ids[a] < ids[b] ? std::vector<int>{a, b} : std::vector<int>{b, a}; };
  std::vector<int> order;
  for (const auto& group : {byKey(2, 9), byKey(4, 11), std::vector<int>{6}, byKey(1, 8), byKey(3, 10), std::vector<int>{5}})
    order.insert(order.end(), group.begin(), group.end());
  const int wins[] = {6, 6, 5, 5, 4, 3, 3, 2, 2, 1};
  for (int r = 0; r < 10; ++r) {
    const std::string row = "Canvas/LeaderBoard/Content/Rows/Row" + std::to_string(r + 1);
    EXPECT_EQ(game->Text(row + "/Name"), "player" + std::to_string(order[r])) << row;
    EXPECT_EQ(game->Text(row + "/Wins"), "Winning hands : " + std::to_string(wins[r])) << row;
    EXPECT_TRUE(game->world().Find(row)->ActiveSelf()) << row;
  }
  EXPECT_FALSE(board->Find("Content/NobodyElse")->ActiveSelf()) << "every row is filled";
  ASSERT_TRUE(game->WaitReal([&] {
    return game->world().Find("Canvas/LeaderBoard/Content/Rows/Row10/Picture")->image->picture == "player:" + ids[order[9]];
  }));
  EXPECT_TRUE(game->On([] { return MainScreen::instace()->LeaderBoard->button->interactable; }));
}

TEST_F(MenuTest, OneRecordShowsOneRowAndSaysNobodyElseHasWonYet) {
  Account("Solo", 4);
  auto game = LoggedIn("Solo");
  Node* board = game->world().Find("Canvas/LeaderBoard");
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(game->f().Press("Canvas/MainMenu/BottomBar/LeaderBoard"));
  // While the rows load, neither an empty row nor the line shows.
  EXPECT_FALSE(board->Find("Content/NobodyElse")->ActiveSelf());
  for (int r = 1; r <= 10; ++r) EXPECT_FALSE(board->Find("Content/Rows/Row" + std::to_string(r))->ActiveSelf()) << r;
  ASSERT_TRUE(game->WaitReal([&] { return !board->Find("Content/Loading")->ActiveSelf(); }));
  EXPECT_TRUE(board->Find("Content/Rows/Row1")->ActiveSelf());
  EXPECT_EQ(game->Text("Canvas/LeaderBoard/Content/Rows/Row1/Name"), "Solo");
  for (int r = 2; r <= 10; ++r) EXPECT_FALSE(board->Find("Content/Rows/Row" + std::to_string(r))->ActiveSelf()) << r;
  Node* note = board->Find("Content/NobodyElse");
  EXPECT_TRUE(note->ActiveSelf());
  EXPECT_EQ(note->text->text, "Nobody else has won yet");
  // Where the second row would be.
  EXPECT_FLOAT_EQ(note->anchoredPosition.y,
                  board->Find("Content/Rows/Row2")->anchoredPosition.y + board->Find("Content/Rows")->anchoredPosition.y);
}

// The record starts with 2 wins and no loss count, so one win and one loss must leave 3 and 1,
// both on the server and in the score manager.
TEST_F(MenuTest, OnlineResultsRaiseTheCountsOnTheServerWithTheOwnersToken) {
  const std::string id = Account("Dee", 2);
  auto game = LoggedIn("Dee");
  game->On([&] {
    Node* node = game->world().CreateNode("ResultProbe");
    auto* results = node->AddComponent<WinKookariCollector>();
    // Both results are reported with no frame run in between, so the second must build on the
    // first without waiting for it to be answered.
    results->UpdateScoreOnFireBase(true);
    results->UpdateScoreOnFireBase(false);
    return 0;
  });
  // The loss is reported last, so once it shows, the same record is read again to see that the win
  // was not lost.
  ASSERT_TRUE(game->WaitReal([&] { return side_.Record(id)["TotalLoseHands"] == 1; }));
  const auto record = side_.Record(id);
  EXPECT_EQ(record["TotalWinningHands"], 3);
  EXPECT_EQ(record["UserName"], "Dee");
  EXPECT_EQ(record["LoginType"], "FB");
  EXPECT_EQ(game->score()->WinningHands, 3);
  EXPECT_EQ(game->score()->LosingHands, 1);
}

// An account chooses the name the others see in the profile window: it is trimmed, written to
// the record, shown on the leaderboard and kept for the next start; a bad one changes nothing.
TEST_F(MenuTest, TheNameChosenInTheProfileIsTheRecordsAndTheLeaderboardsAndStays) {
  const std::string id = Account("Ann", 4);
  {
    auto game = LoggedIn("Ann");
    const std::string profile = "Canvas/PlayerInfo/Content/";
    ASSERT_TRUE(game->f().Press("Canvas/MainMenu/BottomBar/Profile"));
    game->f().RunSeconds(1);
    EXPECT_EQ(game->world().Find(profile + "NameField")->inputField->text, "Ann");
    ASSERT_TRUE(game->f().Type(profile + "NameField", ""));
    ASSERT_TRUE(game->f().Press(profile + "SaveName"));
    EXPECT_EQ(game->Text(profile + "NameStatus"), "Type a name of 1 to 12 characters.");
    ASSERT_TRUE(game->f().Type(profile + "NameField", " Queen Ann "));
    ASSERT_TRUE(game->f().Press(profile + "SaveName"));
    EXPECT_EQ(game->Text(profile + "NameStatus"), "Saved: the others see Queen Ann.");
    EXPECT_EQ(game->Text("Canvas/MainMenu/Profile/Name"), "Queen Ann");
    ASSERT_TRUE(game->WaitReal([&] { return side_.Record(id)["UserName"] == "Queen Ann"; }));
    EXPECT_EQ(side_.Record(id)["TotalWinningHands"], 4) << "the counts stay";
    EXPECT_EQ(side_.Record(id)["LoginType"], "FB");
    ASSERT_TRUE(game->f().Press(profile + "Closebtn"));
    game->f().RunSeconds(1);
    ASSERT_TRUE(game->f().Press("Canvas/MainMenu/BottomBar/LeaderBoard"));
    ASSERT_TRUE(game->WaitReal([&] { return game->Text("Canvas/LeaderBoard/Content/Rows/Row1/Name") == "Queen Ann"; }))
        << game->Text("Canvas/LeaderBoard/Content/Rows/Row1/Name");
  }
  // The next start logs in by itself and the menu shows the chosen name, not the account's.
  LoginGame again(server_.RoomsUrl(), dir_.Path());
  ASSERT_TRUE(again.WaitReal([&] { return again.OnMainMenu(); }));
  again.f().RunFrames(2);
  EXPECT_EQ(again.stack()->UserName, "Queen Ann");
  EXPECT_EQ(again.Text("Canvas/MainMenu/Profile/Name"), "Queen Ann");
}

// An account's login name may be longer than the name the others see: its first record is made
// with the name cut to twelve characters, which the server takes.
TEST_F(MenuTest, ALongAccountNameStartsItsRecordCutToTwelveCharacters) {
  auto game = LoggedIn("A rather long account name");
  const std::string id = game->stack()->user_id;
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(game->WaitReal([&] { return side_.Record(id).is_object(); }));
  EXPECT_EQ(side_.Record(id)["UserName"], "A rather lon");
  EXPECT_EQ(game->Text("Canvas/MainMenu/Profile/Name"), "A rather lon");
}

}  // namespace
}  // namespace pondra::test
