// Guessing passwords, making accounts and devices in bulk, and using old or revoked tokens,
// attacked over real HTTP on loopback.
#include <gtest/gtest.h>

#include <map>

#include "database_file.h"
#include "raw_peer.h"
#include "rest_fixture.h"
#include "room_player.h"

namespace pondra::testing {
namespace {

using nlohmann::json;
using net::HttpResult;

class IdentityLimitsTest : public RestFixture {
 protected:
  explicit IdentityLimitsTest(const std::function<void(server::ServerSettings&)>& tweak) : RestFixture(tweak) {}

  // Sends every request at once and waits for all the answers.
  std::vector<HttpResult> AllAtOnce(const std::string& path, const std::vector<json>& bodies) {
    std::vector<HttpResult> results(bodies.size());
    std::size_t answered = 0;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      http_.Request("POST", harness_.HttpBase() + path, bodies[i].dump(), {}, [&, i](HttpResult r) {
        results[i] = std::move(r);
        ++answered;
      });
    }
    loop_.PollUntil([&] { return answered == bodies.size(); }, std::chrono::seconds(20));
    return results;
  }
  HttpResult PostLogin(const std::string& name, const std::string& password) {
    return Raw("POST", "/auth/login", json{{"name", name}, {"password", password}}.dump());
  }
  HttpResult PostClaim(const std::string& device) { return Raw("POST", "/auth/guest", json{{"device", device}}.dump()); }
  static std::map<int, int> StatusCounts(const std::vector<HttpResult>& results) {
    std::map<int, int> counts;
    for (const auto& r : results) ++counts[r.status];
    return counts;
  }
  // A 429 names its wait, in the header and the body, within the limit's window.
  static void ExpectRetryAfter(const HttpResult& r, int window_s) {
    ASSERT_EQ(r.status, 429) << r.body;
    ASSERT_FALSE(r.retry_after.empty());
    const int seconds = std::stoi(r.retry_after);
    EXPECT_GE(seconds, 1);
    EXPECT_LE(seconds, window_s);
    EXPECT_EQ(json::parse(r.body)["retry_after"], seconds);
  }
};

class FailedLoginsPerNameTest : public IdentityLimitsTest {
 protected:
  FailedLoginsPerNameTest()
      : IdentityLimitsTest([](server::ServerSettings& s) {
          s.identity.failed_logins_per_name = 3;
          s.identity.failed_login_window_s = 600;
          s.identity.failed_logins_per_address = 0;
        }) {}
};

TEST_F(FailedLoginsPerNameTest, ParallelGuessesGetOnlyTheAllowedTriesThenTheNameAnswers429) {
  ASSERT_TRUE(Login("ann", "right").ok);
  std::vector<json> guesses;
  for (int i = 0; i < 24; ++i) guesses.push_back({{"name", "ann"}, {"password", "guess-" + std::to_string(i)}});
  const auto results = AllAtOnce("/auth/login", guesses);
  const auto counts = StatusCounts(results);
  EXPECT_EQ(counts.count(401) ? counts.at(401) : 0, 3) << "only the allowed guesses reach the password check";
  EXPECT_EQ(counts.count(429) ? counts.at(429) : 0, 21);
  for (const auto& r : results) {
    if (r.status == 429) ExpectRetryAfter(r, 600);
  }
  // Even the right password is refused now, so the limit tells a guesser nothing; other names
  // are not affected.
  ExpectRetryAfter(PostLogin("ann", "right"), 600);
  EXPECT_EQ(PostLogin("bob", "pw").status, 200);
  EXPECT_EQ(Metric("pondra_login_failures_total"), 3);
  EXPECT_GE(Metric("pondra_http_rate_limited_total"), 22);
}

TEST_F(FailedLoginsPerNameTest, NamesAreTrimmedOfTheSpacesAroundThemAndANameOfSpacesIsRefused) {
  const auto ann = Login("ann", "right");
  ASSERT_TRUE(ann.ok);
  // The same account however it is spaced around; spaces inside a name are part of it.
  for (const char* typed : {"ann ", "  ann", " ann  "}) {
    SCOPED_TRACE(std::string("'") + typed + "'");
    const auto again = Login(typed, "right");
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.user_id, ann.user_id);
  }
  const auto spaced = Login("an n", "other");
  ASSERT_TRUE(spaced.ok);
  EXPECT_NE(spaced.user_id, ann.user_id);
  for (const char* blank : {" ", "    "}) {
    const HttpResult r = PostLogin(blank, "pw");
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(json::parse(r.body)["error"].get<std::string>().find("spaces"), std::string::npos) << r.body;
  }
  // One count of failed logins for the name, whatever spaces a guesser adds.
  for (const char* guess : {"ann", "ann ", " ann"}) EXPECT_EQ(PostLogin(guess, "wrong").status, 401);
  ExpectRetryAfter(PostLogin("  ann ", "right"), 600);
}

class FailedLoginsPerAddressTest : public IdentityLimitsTest {
 protected:
  FailedLoginsPerAddressTest()
      : IdentityLimitsTest([](server::ServerSettings& s) {
          s.identity.failed_logins_per_name = 0;
          s.identity.failed_logins_per_address = 4;
          s.identity.failed_login_window_s = 300;
        }) {}
};

TEST_F(FailedLoginsPerAddressTest, WrongPasswordsAcrossNamesAreCountedPerAddressAndRightOnesAreNot) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Login("user-" + std::to_string(i), "pw").ok);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PostLogin("user-" + std::to_string(i), "pw").status, 200);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PostLogin("user-" + std::to_string(i), "nope").status, 401) << i;
  ExpectRetryAfter(PostLogin("user-4", "nope"), 300);
  ExpectRetryAfter(PostLogin("user-5", "pw"), 300);
}

class CreationsPerAddressTest : public IdentityLimitsTest {
 protected:
  CreationsPerAddressTest()
      : IdentityLimitsTest([](server::ServerSettings& s) {
          s.identity.creations_per_address = 3;
          s.identity.creation_window_s = 3600;
        }) {}
};

TEST_F(CreationsPerAddressTest, NewAccountsAndDevicesShareOneAllowanceThatAFloodCannotOverrun) {
  EXPECT_EQ(PostClaim("dev-a").status, 200);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PostClaim("dev-a").status, 409) << "a refused claim creates nothing";
  EXPECT_EQ(PostLogin("carol", "pw").status, 200);
  std::vector<json> flood;
  for (int i = 0; i < 20; ++i) flood.push_back({{"device", "flood-" + std::to_string(i)}});
  const auto results = AllAtOnce("/auth/guest", flood);
  const auto counts = StatusCounts(results);
  EXPECT_EQ(counts.count(200) ? counts.at(200) : 0, 1);
  EXPECT_EQ(counts.count(429) ? counts.at(429) : 0, 19);
  ExpectRetryAfter(PostLogin("dave", "pw"), 3600);
  ExpectRetryAfter(PostClaim("dev-b"), 3600);
  EXPECT_EQ(PostLogin("carol", "pw").status, 200) << "logging in to an existing account creates nothing";
}

// The answer to a hello with this token: "connected", or the error's code.
std::string HelloWith(net::NetLoop& loop, const std::string& url, const std::string& token) {
  RawPeer peer(loop, url);
  peer.Send({{"op", "hello"}, {"protocol", 2}, {"game", "0.5"}, {"token", token}});
  loop.PollUntil([&] { return peer.Count("connected") + peer.Count("error") > 0; }, std::chrono::seconds(5));
  if (peer.Count("connected")) return "connected";
  const auto* error = peer.WaitFor("error");
  return error ? std::to_string((*error)["code"].get<int>()) : "nothing";
}

class TokenLifetimeTest : public IdentityLimitsTest {
 protected:
  explicit TokenLifetimeTest(int64_t token_cache_ms = server::IdentityLimits{}.token_cache_ms)
      : IdentityLimitsTest([token_cache_ms](server::ServerSettings& s) {
          s.identity.token_ttl_s = 3600;
          s.identity.token_cache_ms = token_cache_ms;
        }) {}
  std::string Db() { return harness_.server().Settings().db_path; }
  int MeStatus(const std::string& token) {
    return Raw("GET", "/me", "", {{"Authorization", "Bearer " + token}}).status;
  }
};

// These tokens age by an edit of the database, which a node's cache does not see (the cache
// keeps a token's issue time and expires it on its own; tests/server/token_cache_test.cpp).
class TokenAgedInTheDatabaseTest : public TokenLifetimeTest {
 protected:
  TokenAgedInTheDatabaseTest() : TokenLifetimeTest(0) {}
};

TEST_F(TokenAgedInTheDatabaseTest, AccountTokensExpireEverywhereButAGuestsTokenDoesNot) {
  const auto account = Login("ann", "pw");
  ASSERT_TRUE(account.ok);
  const std::string guest = GuestToken("dev-g");
  const json record = {{"UserName", "Ann"}};
  ASSERT_EQ(MeStatus(account.token), 200);
  // Two hours pass for every token issued so far.
  ExecOnDatabaseFile(Db(), "UPDATE tokens SET created_ms = created_ms - 7200000");
  EXPECT_EQ(MeStatus(account.token), 401);
  EXPECT_EQ(Raw("PUT", "/users/" + account.user_id + ".json", record.dump(), {{"Authorization", "Bearer " + account.token}}).status,
            401);
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), account.token), "32767");
  EXPECT_EQ(Raw("PUT", "/users/dev-g.json", record.dump(), {{"Authorization", "Bearer " + guest}}).status, 200);
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), guest), "connected");
  // Logging in again gives a working token and clears the expired one away.
  const auto again = Login("ann", "pw");
  EXPECT_EQ(MeStatus(again.token), 200);
  EXPECT_EQ(Metric("pondra_logins_total"), 2);
}

TEST_F(TokenLifetimeTest, LogoutRevokesThatTokenOnlyAndAGuestsTokenCannotBeRevoked) {
  const auto first = Login("ann", "pw");
  const auto second = Login("ann", "pw");
  ASSERT_TRUE(first.ok && second.ok);
  auto logout = [&](const std::string& token) {
    return Raw("POST", "/auth/logout", "", {{"Authorization", "Bearer " + token}}).status;
  };
  const json record = {{"UserName", "Ann"}};
  auto put = [&](const std::string& token) {
    return Raw("PUT", "/users/" + first.user_id + ".json", record.dump(), {{"Authorization", "Bearer " + token}}).status;
  };
  ASSERT_EQ(put(first.token), 200);  // the token is in the node's cache now
  EXPECT_EQ(logout(first.token), 200);
  EXPECT_EQ(put(first.token), 401) << "a revoked token writes nothing, even right after the logout";
  EXPECT_EQ(MeStatus(first.token), 401);
  EXPECT_EQ(MeStatus(second.token), 200);
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), first.token), "32767");
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), second.token), "connected");
  // The game's room client reports the refused token, then a failed connect.
  RoomPlayer stale(loop_, "");
  stale.client().SetToken(first.token);
  ASSERT_TRUE(stale.client().Connect(harness_.RoomsUrl(), "0.5", "ann"));
  ASSERT_TRUE(stale.WaitFor("connect_failed"));
  EXPECT_EQ(stale.Last("error:hello").code, net::room_error::kBadToken);
  EXPECT_EQ(stale.Count("connected"), 0u);
  EXPECT_EQ(logout(first.token), 401) << "already revoked";
  EXPECT_EQ(logout(""), 401);
  const std::string guest = GuestToken("dev-g");
  EXPECT_EQ(logout(guest), 403);
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), guest), "connected");
  EXPECT_EQ(Raw("GET", "/auth/logout", "").status, 405);
}

}  // namespace
}  // namespace pondra::testing
