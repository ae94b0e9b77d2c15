// A guest plays on every server: each issues its own token, kept under the server's address, and
// a server that does not know the token it is shown gets the device claimed again.
#include <gtest/gtest.h>

#include "login_fixture.h"

namespace pondra::test {
namespace {

using pondra::testing::ServerHarness;

class GuestTokensTest : public ::testing::Test {
 protected:
  ServerHarness first_, second_;
  TempFolder dir_;
  std::filesystem::path Phone() {
    WriteDeviceId(dir_.Path(), kDeviceId);
    return dir_.Path();
  }
  // A guest login on `server` up to the main menu, then the room service knows the player by
  // its device and its zero record is on that server.
  static void PlayAsGuest(ServerHarness& server, LoginGame& game) {
    ASSERT_TRUE(game.LoginButtonsShown());
    ASSERT_TRUE(game.f().Press("GuestLoginButton"));
    ASSERT_TRUE(game.WaitReal([&] { return game.OnMainMenu(); }));
    ASSERT_TRUE(game.WaitReal([&] {
      return game.rooms()->IsConnectedAndReady() && game.rooms()->Client()->UserId() == kDeviceId;
    })) << "the room service took the guest's token";
    ServerSide side(server.HttpBase());
    ASSERT_TRUE(game.WaitReal([&] { return !game.score()->WritesPending(); }));
    EXPECT_EQ(side.Record(kDeviceId)["LoginType"], "Guest") << "the record write took the guest's token";
    // The token is good for the player's results there.
    const auto put = side.Put(kDeviceId, game.score()->OwnerToken, {{"UserName", "0a1b2c3d"}, {"LoginType", "Guest"}});
    EXPECT_TRUE(put.Ok()) << put.status << " " << put.error;
  }
  static std::string KeyOf(ServerHarness& server) { return GuestTokenKey(server.HttpBase() + "/users/"); }
  int Claims(LoginGame& game) {
    int n = 0;
    for (const auto& line : game.world().Logs())
      n += line.text.find("does not know this device's guest token") != std::string::npos;
    return n;
  }
};

TEST_F(GuestTokensTest, EachServerIssuesAndKeepsItsOwnToken) {
  std::string firstToken;
  {
    LoginGame game(first_.RoomsUrl(), Phone());
    ASSERT_NO_FATAL_FAILURE(PlayAsGuest(first_, game));
    firstToken = game.Stored(KeyOf(first_));
  }
  {
    LoginGame game(second_.RoomsUrl(), Phone());
    ASSERT_NO_FATAL_FAILURE(PlayAsGuest(second_, game));
    EXPECT_NE(game.Stored(KeyOf(second_)), "<none>");
    EXPECT_NE(game.Stored(KeyOf(second_)), firstToken);
    EXPECT_EQ(Claims(game), 0) << "a first claim on a server is no claim again";
  }
  LoginGame back(first_.RoomsUrl(), Phone());
  ASSERT_NO_FATAL_FAILURE(PlayAsGuest(first_, back));
  EXPECT_EQ(back.score()->OwnerToken, firstToken);
}

TEST_F(GuestTokensTest, TheOneTokenAnOlderGameKeptServesItsServerAndAnotherClaimsTheDeviceAgainOnce) {
  std::string issued;
  {
    LoginGame game(first_.RoomsUrl(), Phone());
    ASSERT_NO_FATAL_FAILURE(PlayAsGuest(first_, game));
    // As an older game kept it: one "GuestToken", whichever server issued it.
    issued = game.Stored(KeyOf(first_));
    game.world().Store().DeleteKey(KeyOf(first_));
    game.world().Store().SetString("GuestToken", issued);
    ASSERT_TRUE(game.world().Store().Save());
  }
  {
    LoginGame game(first_.RoomsUrl(), Phone());
    ASSERT_NO_FATAL_FAILURE(PlayAsGuest(first_, game));
    EXPECT_EQ(game.score()->OwnerToken, issued);
    EXPECT_EQ(Claims(game), 0);
  }
  // The second server never issued it: its hello and its write refuse it, the device is claimed
  // there again (said once), and the player plays on there.
  LoginGame game(second_.RoomsUrl(), Phone());
  ASSERT_NO_FATAL_FAILURE(PlayAsGuest(second_, game));
  EXPECT_NE(game.score()->OwnerToken, issued);
  EXPECT_EQ(game.Stored(KeyOf(second_)), game.score()->OwnerToken);
  EXPECT_EQ(game.Stored("GuestToken"), issued) << "still the first server's";
  EXPECT_EQ(Claims(game), 1);
  EXPECT_FALSE(game.world().HasLogLine(game.score()->OwnerToken)) << "a token is never logged";
}

}  // namespace
}  // namespace pondra::test
