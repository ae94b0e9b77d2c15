// The login scene against a real server: guest and account logins, the remembered login, the
// record read or made, failures that must not write, and logging out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database_file.h"
#include "frontend/login_texts.h"
#include "login_fixture.h"
#include "raw_http_peer.h"

namespace pondra::test {
namespace {

using pondra::testing::ServerHarness;

class LoginTest : public ::testing::Test {
 protected:
  ServerHarness server_{[](server::ServerSettings& s) { s.identity.failed_logins_per_name = 3; }};
  ServerSide side_{server_.HttpBase()};
  TempFolder dir_;
  std::filesystem::path Phone() {
    WriteDeviceId(dir_.Path(), kDeviceId);
    return dir_.Path();
  }
  // A first guest start of the phone, then its record holds four won and two lost hands.
  void GuestWithFourAndTwo() {
    std::string guestToken;
    {
      LoginGame first(server_.RoomsUrl(), Phone());
      ASSERT_TRUE(first.LoginButtonsShown());
      ASSERT_TRUE(first.f().Press("GuestLoginButton"));
      ASSERT_TRUE(first.WaitReal([&] { return first.OnMainMenu(); }));
      guestToken = first.StoredGuestToken();
    }
    ASSERT_TRUE(side_
                    .Put(kDeviceId, guestToken,
                         {{"UserName", "0a1b2c3d"}, {"LoginType", "Guest"}, {"TotalWinningHands", 4}, {"TotalLoseHands", 2}})
                    .Ok());
  }
};

TEST_F(LoginTest, FirstGuestStartMakesAZeroRecordUnderTheDeviceAndOpensTheMenu) {
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  EXPECT_TRUE(game.ButtonsUsable());
  EXPECT_EQ(game.Text("ConnectionStatus"), "ConnectedToMaster");
  EXPECT_EQ(game.Text("FaceBookLoginButton/Text"), "Account Login");
  ASSERT_TRUE(game.f().Press("GuestLoginButton"));
  ASSERT_TRUE(game.WaitReal([&] { return game.OnMainMenu(); }));
  EXPECT_EQ(game.stack()->UserName, "0a1b2c3d");
  EXPECT_EQ(game.stack()->user_id, "");
  EXPECT_EQ(game.Stored("Login"), "Guest");
  EXPECT_EQ(game.score()->LoginType, "Guest");
  ASSERT_TRUE(game.WaitReal([&] { return !side_.Record(kDeviceId).is_null(); }));
  EXPECT_EQ(side_.Get(net::RestClient::RecordPath(kDeviceId)).value.dump(),
            R"({"AccessToken":"","LoginType":"Guest","TotalLoseHands":0,"TotalWinningHands":0,"UserName":"0a1b2c3d"})");
  // The device's token is kept for its writes, and the room service knows the player by it.
  EXPECT_NE(game.StoredGuestToken(), "<none>");
  EXPECT_EQ(game.score()->OwnerToken, game.StoredGuestToken());
  ASSERT_TRUE(
      game.WaitReal([&] { return game.rooms()->IsConnectedAndReady() && game.rooms()->Client()->UserId() == kDeviceId; }));
  EXPECT_FALSE(game.world().HasLogLine(game.StoredGuestToken())) << "a token is never logged";
}

TEST_F(LoginTest, AGuestWaitsForAButtonAtTheNextStartAndAnAccountPlayerGoesOnByItself) {
  {
    LoginGame first(server_.RoomsUrl(), Phone());
    ASSERT_TRUE(first.LoginButtonsShown());
    ASSERT_TRUE(first.f().Press("GuestLoginButton"));
    ASSERT_TRUE(first.WaitReal([&] { return first.OnMainMenu(); }));
  }
  {
    LoginGame guestAgain(server_.RoomsUrl(), Phone());
    ASSERT_TRUE(guestAgain.LoginButtonsShown());
    guestAgain.f().RunSeconds(3);
    EXPECT_FALSE(guestAgain.OnMainMenu());
    EXPECT_TRUE(guestAgain.ButtonsUsable());
    ASSERT_TRUE(guestAgain.AccountLogin("Ann", "secret-1"));
    ASSERT_TRUE(guestAgain.WaitReal([&] { return guestAgain.OnMainMenu(); }));
    EXPECT_EQ(guestAgain.Stored("Login"), "FB");
    EXPECT_EQ(guestAgain.Stored("UserName"), "Ann");
    EXPECT_EQ(guestAgain.Stored("AccessToken").size(), 15u);
  }
  LoginGame remembered(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(remembered.WaitReal([&] { return remembered.OnMainMenu(); }));
  EXPECT_EQ(remembered.stack()->UserName, "Ann");
  EXPECT_EQ(remembered.stack()->user_id, remembered.Stored("AccessToken"));
  EXPECT_EQ(remembered.score()->LoginType, "FB");
  const auto record = side_.Record(remembered.Stored("AccessToken"));
  EXPECT_EQ(record["UserName"], "Ann");
  EXPECT_EQ(record["LoginType"], "FB");
  EXPECT_EQ(record["AccessToken"], remembered.Stored("AccessToken"));
  ASSERT_TRUE(remembered.WaitReal([&] {
    return remembered.rooms()->IsConnectedAndReady() &&
           remembered.rooms()->Client()->UserId() == remembered.Stored("AccessToken");
  }));
}

TEST_F(LoginTest, WrongPasswordAndTooManyAttemptsAreSaidInTheWindowAndCancelGivesBothButtonsBack) {
  ASSERT_TRUE(side_.Login("Bea", "right").ok);
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  ASSERT_TRUE(game.AccountLogin("Bea", "wrong"));
  ASSERT_TRUE(game.WaitReal([&] { return game.Text("AccountLogin/Content/Error") != ""; }));
  EXPECT_EQ(game.Text("AccountLogin/Content/Error"), "Wrong password for this name. Try again.");
  EXPECT_FALSE(game.ButtonsUsable()) << "the window is open";
  // The name's limit: the third wrong password is the last counted; then even the right one waits.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(game.f().Press("AccountLogin/Content/LoginButton"));
    ASSERT_TRUE(game.WaitReal([&] { return game.world().Find("AccountLogin/Content/LoginButton")->button->interactable; }));
  }
  ASSERT_TRUE(game.f().Type("AccountLogin/Content/Password", "right"));
  ASSERT_TRUE(game.f().Press("AccountLogin/Content/LoginButton"));
  ASSERT_TRUE(game.WaitReal([&] { return game.Text("AccountLogin/Content/Error").rfind("Too many", 0) == 0; }));
  EXPECT_THAT(game.Text("AccountLogin/Content/Error"),
              ::testing::MatchesRegex("Too many failed logins\\. Try again in [0-9]+ (s|min( [0-9]+ s)?)\\."));
  EXPECT_FALSE(game.OnMainMenu());
  ASSERT_TRUE(game.f().Press("AccountLogin/Content/CancelButton"));
  game.f().RunFrames(2);
  EXPECT_EQ(game.world().Find("AccountLogin"), nullptr);
  EXPECT_TRUE(game.ButtonsUsable());
  EXPECT_TRUE(game.world().HasLogLine("Cancelled - Check log for details"));
  EXPECT_EQ(game.Stored("Login"), "<none>");
}

TEST_F(LoginTest, AnExistingRecordKeepsItsCountsAndItsName) {
  const auto ann = side_.Login("Ann", "pw");
  ASSERT_TRUE(ann.ok);
  ASSERT_TRUE(side_
                  .Put(ann.user_id, ann.token,
                       {{"UserName", "Ann of old"},
                        {"AccessToken", ann.user_id},
                        {"LoginType", "FB"},
                        {"TotalWinningHands", 7},
                        {"TotalLoseHands", 3}})
                  .Ok());
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  ASSERT_TRUE(game.AccountLogin("Ann", "pw"));
  ASSERT_TRUE(game.WaitReal([&] { return game.OnMainMenu(); }));
  EXPECT_EQ(game.score()->WinningHands, 7);
  EXPECT_EQ(game.score()->LosingHands, 3);
  EXPECT_EQ(game.login() ? game.login()->Info.UserName : "Ann of old", "Ann of old");
  EXPECT_EQ(side_.Record(ann.user_id)["UserName"], "Ann of old");
  EXPECT_EQ(side_.Record(ann.user_id)["TotalWinningHands"], 7);
}

// A record read that fails (the server's table unreadable: 500; or nothing listening) writes
// nothing, says so, gives the buttons back and tries again until the record reads.
TEST_F(LoginTest, AFailedRecordReadWritesNoZeroRecordAndIsTriedAgain) {
  ASSERT_NO_FATAL_FAILURE(GuestWithFourAndTwo());
  pondra::testing::ExecOnDatabaseFile(server_.server().Settings().db_path, "ALTER TABLE user_records RENAME TO hidden_records");
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  ASSERT_TRUE(game.f().Press("GuestLoginButton"));
  ASSERT_TRUE(game.WaitReal([&] { return game.Text("Status").rfind("Your record could not be read", 0) == 0; }))
      << game.Text("Status");
  EXPECT_TRUE(game.ButtonsUsable());
  EXPECT_FALSE(game.OnMainMenu());
  pondra::testing::ExecOnDatabaseFile(server_.server().Settings().db_path, "ALTER TABLE hidden_records RENAME TO user_records");
  ASSERT_TRUE(game.WaitReal([&] { return game.OnMainMenu(); }, 10));
  EXPECT_EQ(game.score()->WinningHands, 4);
  EXPECT_EQ(side_.Record(kDeviceId)["TotalWinningHands"], 4);
  EXPECT_EQ(side_.Record(kDeviceId)["TotalLoseHands"], 2);
}

// An answer of 200 whose body is not JSON says nothing about the record: taking it for "no
// record" would write a zero record over the player's.
TEST_F(LoginTest, ARecordAnswerThatIsNotJsonWritesNoZeroRecord) {
  ASSERT_NO_FATAL_FAILURE(GuestWithFourAndTwo());
  const std::string base = server_.HttpBase();
  RawHttpPeer raw(static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1))));
  raw.Set(std::string("/users/") + kDeviceId + ".json", {200, "text/html", "<html>down for maintenance</html>"});
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  const std::string token = game.StoredGuestToken();
  game.score()->FirebaseURL = raw.Base() + "/users/";
  game.world().Store().SetString(GuestTokenKey(game.score()->FirebaseURL), token);  // tokens are kept per server
  ASSERT_TRUE(game.f().Press("GuestLoginButton"));
  ASSERT_TRUE(game.WaitReal([&] {
    return game.Text("Status").rfind("Your record could not be read (the answer is not JSON)", 0) == 0;
  })) << game.Text("Status");
  EXPECT_FALSE(game.OnMainMenu());
  for (const std::string& request : raw.Requests()) EXPECT_NE(request.rfind("PUT", 0), 0u) << request;
  EXPECT_EQ(side_.Record(kDeviceId)["TotalWinningHands"], 4);
}

TEST_F(LoginTest, ARecordStoreThatCannotBeReachedAtTheReadLeavesTheButtonsUsable) {
  {
    LoginGame first(server_.RoomsUrl(), Phone());
    ASSERT_TRUE(first.LoginButtonsShown());
    ASSERT_TRUE(first.f().Press("GuestLoginButton"));
    ASSERT_TRUE(first.WaitReal([&] { return first.OnMainMenu(); }));
  }
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  const std::string token = game.StoredGuestToken();
  game.score()->FirebaseURL = "http://127.0.0.1:1/users/";                          // nothing listens there
  game.world().Store().SetString(GuestTokenKey(game.score()->FirebaseURL), token);  // tokens are kept per server
  ASSERT_TRUE(game.f().Press("GuestLoginButton"));
  ASSERT_TRUE(game.WaitReal([&] { return game.Text("Status").rfind("Your record could not be read", 0) == 0; }))
      << game.Text("Status");
  EXPECT_TRUE(game.ButtonsUsable());
  EXPECT_FALSE(game.OnMainMenu());
  EXPECT_EQ(side_.Record(kDeviceId)["LoginType"], "Guest") << "the record is as the first start made it";
}

TEST_F(LoginTest, LoggingOutAnAccountForgetsItAndRevokesItsTokenAGuestOnlyLeaves) {
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  ASSERT_TRUE(game.AccountLogin("Cid", "pw"));
  ASSERT_TRUE(game.WaitReal([&] { return game.OnMainMenu(); }));
  const std::string token = game.Stored("AccountToken");
  game.On([] {
    MainScreen::instace()->FBLogout();
    return 0;
  });
  ASSERT_TRUE(game.WaitReal([&] { return game.login() != nullptr; }));
  game.f().RunFrames(2);
  EXPECT_EQ(game.Stored("Login"), "");
  EXPECT_EQ(game.stack()->user_id, "");
  EXPECT_EQ(game.stack()->UserName, "");
  EXPECT_FALSE(game.world().Find("LoadingPanel")->ActiveSelf()) << "no cover after a logout";
  EXPECT_TRUE(game.ButtonsUsable());
  ASSERT_TRUE(game.WaitReal([&] { return side_.Put("x", token, {}).status == 401; }));

  ASSERT_TRUE(game.WaitReal([&] { return game.rooms()->IsConnectedAndReady() && game.login()->WaitsForPlayer(); }));
  ASSERT_TRUE(game.f().Press("GuestLoginButton")) << game.f().LastError();
  ASSERT_TRUE(game.WaitReal([&] { return game.OnMainMenu(); }));
  const std::string guestToken = game.StoredGuestToken();
  game.On([] {
    MainScreen::instace()->FBLogout();
    return 0;
  });
  ASSERT_TRUE(game.WaitReal([&] { return game.login() != nullptr; }));
  EXPECT_EQ(game.Stored("Login"), "Guest") << "a guest's logout leaves the keys";
  EXPECT_EQ(game.StoredGuestToken(), guestToken);
  EXPECT_EQ(game.stack()->UserName, "0a1b2c3d");
}

// The device's allowance of new identities is spent: each refusal names the limit that refused
// it and the wait, not a failed login or a server that cannot be reached.
TEST(LoginLimits, ARefusedNewAccountOrNewGuestSaysWhichLimitAndWhenToTryAgain) {
  ServerHarness server([](server::ServerSettings& s) {
    s.identity.creations_per_address = 1;
    s.identity.creation_window_s = 3600;
  });
  ServerSide side(server.HttpBase());
  ASSERT_TRUE(side.Login("Ann", "pw").ok);  // the address's one new identity
  TempFolder dir;
  WriteDeviceId(dir.Path(), kDeviceId);
  LoginGame game(server.RoomsUrl(), dir.Path());
  ASSERT_TRUE(game.LoginButtonsShown());
  ASSERT_TRUE(game.AccountLogin("Cid", "pw"));
  ASSERT_TRUE(game.WaitReal([&] { return game.Text("AccountLogin/Content/Error") != ""; }));
  EXPECT_THAT(
      game.Text("AccountLogin/Content/Error"),
      ::testing::MatchesRegex("Too many new accounts were made from this address\\. Try again in [0-9]+ min( [0-9]+ s)?\\."));
  ASSERT_TRUE(game.f().Press("AccountLogin/Content/CancelButton"));
  game.f().RunFrames(2);
  ASSERT_TRUE(game.f().Press("GuestLoginButton"));
  ASSERT_TRUE(game.WaitReal([&] { return game.login() && game.login()->StatusText() != ""; }));
  EXPECT_THAT(
      game.login()->StatusText(),
      ::testing::MatchesRegex("Too many new guests were made from this address\\. Try again in [0-9]+ min( [0-9]+ s)?\\."));
  EXPECT_TRUE(game.ButtonsUsable());
  // An account that exists needs no new identity.
  ASSERT_TRUE(game.AccountLogin("Ann", "pw"));
  ASSERT_TRUE(game.WaitReal([&] { return game.OnMainMenu(); }));
}

TEST_F(LoginTest, ANameOfSpacesIsNoNameAndMakesNoAccount) {
  LoginGame game(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(game.LoginButtonsShown());
  ASSERT_TRUE(game.AccountLogin("   ", "pw"));
  game.f().RunFrames(2);
  EXPECT_EQ(game.Text("AccountLogin/Content/Error"), "Type your name and your password.");
  EXPECT_FALSE(game.OnMainMenu());
  EXPECT_EQ(game.Stored("Login"), "<none>");
}

// A new account is greeted as a newcomer, even on a device whose menu has been seen before; the
// same account coming back is welcomed back.
TEST_F(LoginTest, ABrandNewAccountIsGreetedAsANewcomerAndWelcomedBackLater) {
  auto greeting = [](LoginGame& g) { return g.Text("Canvas/MainMenu/Profile/Caption"); };
  {
    LoginGame first(server_.RoomsUrl(), Phone());
    ASSERT_TRUE(first.LoginButtonsShown());
    ASSERT_TRUE(first.f().Press("GuestLoginButton"));
    ASSERT_TRUE(first.WaitReal([&] { return first.OnMainMenu(); }));
    first.f().RunFrames(2);
    EXPECT_EQ(greeting(first), kFirstGreeting);
  }
  {
    LoginGame newAccount(server_.RoomsUrl(), Phone());
    ASSERT_TRUE(newAccount.LoginButtonsShown());
    ASSERT_TRUE(newAccount.AccountLogin("Dee", "pw"));
    ASSERT_TRUE(newAccount.WaitReal([&] { return newAccount.OnMainMenu(); }));
    newAccount.f().RunFrames(2);
    EXPECT_EQ(greeting(newAccount), kFirstGreeting);
  }
  LoginGame remembered(server_.RoomsUrl(), Phone());
  ASSERT_TRUE(remembered.WaitReal([&] { return remembered.OnMainMenu(); }));
  remembered.f().RunFrames(2);
  EXPECT_EQ(greeting(remembered), kLaterGreeting);
}

}  // namespace
}  // namespace pondra::test
