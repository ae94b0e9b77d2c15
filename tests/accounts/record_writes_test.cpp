// Record writes the game could not finish: the exit waits a little for those under way, and a
// write still unanswered when the game stops, or one that failed, is kept in the data folder and
// sent at the next start, against a real server.
#include <gtest/gtest.h>

#include "database_file.h"
#include "login_fixture.h"

namespace pondra::test {
namespace {

using pondra::testing::ServerHarness;

class RecordWritesTest : public ::testing::Test {
 protected:
  ServerHarness server_;
  ServerSide side_{server_.HttpBase()};
  TempFolder dir_;
  std::filesystem::path Phone() {
    WriteDeviceId(dir_.Path(), kDeviceId);
    return dir_.Path();
  }
  std::filesystem::path Kept() { return dir_.Path() / "record-writes.json"; }
  // The guest is on the main menu, its zero record written.
  static ::testing::AssertionResult OnMenuAsGuest(LoginGame& game) {
    if (!game.LoginButtonsShown()) return ::testing::AssertionFailure() << "no login buttons";
    if (!game.f().Press("GuestLoginButton")) return ::testing::AssertionFailure() << game.f().LastError();
    if (!game.WaitReal([&] { return game.OnMainMenu() && !game.score()->WritesPending(); }))
      return ::testing::AssertionFailure() << "not on the main menu";
    return ::testing::AssertionSuccess();
  }
  // The result of an online match as the result screen writes it: won hands `wins`.
  static void WriteResult(LoginGame& game, int wins) {
    game.On([wins] {
      ScoreManager::instace()->UpdateDataOnFirebase(UserInformation{"0a1b2c3d", kDeviceId, "Guest", wins, 0});
      return 0;
    });
  }
  int WinsOnTheServer() {
    const auto record = side_.Record(kDeviceId);
    return record.is_object() ? record.value("TotalWinningHands", -1) : -1;
  }
};

TEST_F(RecordWritesTest, WritesUnansweredWhenTheGameStopsAreSentAtTheNextStartTheNewestOfEachRecord) {
  {
    LoginGame first(server_.RoomsUrl(), Phone());
    ASSERT_TRUE(OnMenuAsGuest(first));
    WriteResult(first, 1);
    WriteResult(first, 2);  // the record is written whole: this one supersedes the first
    first.StopAbruptlyAtTheEnd();
  }
  EXPECT_EQ(WinsOnTheServer(), 0) << "the stopped game sent nothing";
  ASSERT_TRUE(std::filesystem::exists(Kept()));
  EXPECT_EQ(std::filesystem::status(Kept()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
      << "it holds the owner's token";
  // The next start sends it before any login, and the login then reads the counts it wrote.
  LoginGame second(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(second.WaitReal([&] { return WinsOnTheServer() == 2; }));
  ASSERT_TRUE(OnMenuAsGuest(second));
  EXPECT_EQ(second.score()->WinningHands, 2);
  EXPECT_FALSE(std::filesystem::exists(Kept())) << "answered, so no longer kept";
}

TEST_F(RecordWritesTest, AWriteThatFailsIsKeptAndSentAtTheNextStart) {
  {
    LoginGame first(server_.RoomsUrl(), Phone());
    ASSERT_TRUE(OnMenuAsGuest(first));
    // The store cannot commit: the write is answered 503.
    pondra::testing::ExecOnDatabaseFile(server_.server().Settings().db_path, "ALTER TABLE user_records RENAME TO hidden_records");
    WriteResult(first, 3);
    ASSERT_TRUE(first.WaitReal([&] { return !first.score()->WritesPending(); }));
    EXPECT_TRUE(first.world().HasLogLine("kept and sent again at the next start"));
    pondra::testing::ExecOnDatabaseFile(server_.server().Settings().db_path, "ALTER TABLE hidden_records RENAME TO user_records");
  }
  EXPECT_EQ(WinsOnTheServer(), 0);
  LoginGame second(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(second.WaitReal([&] { return WinsOnTheServer() == 3; }));
  ASSERT_TRUE(second.WaitReal([&] { return !std::filesystem::exists(Kept()); }));
}

TEST_F(RecordWritesTest, TheExitWaitsForTheWritesUnderWay) {
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(OnMenuAsGuest(game));
  WriteResult(game, 5);
  // The game closes in the very frame of the result: no frame runs after it.
  EXPECT_EQ(FinishRun(game.world(), 0), 0);
  EXPECT_EQ(WinsOnTheServer(), 5) << "answered before the exit went on";
  EXPECT_FALSE(std::filesystem::exists(Kept()));
}

TEST_F(RecordWritesTest, ADamagedFileOfKeptWritesIsMovedAsideAndTheGameGoesOn) {
  Phone();
  std::ofstream(Kept()) << R"({"writes": [{"url": 7}])";
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(OnMenuAsGuest(game));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "record-writes.json.damaged"));
  EXPECT_TRUE(game.world().HasLogLine("are damaged"));
  EXPECT_EQ(WinsOnTheServer(), 0);
}

}  // namespace
}  // namespace pondra::test
