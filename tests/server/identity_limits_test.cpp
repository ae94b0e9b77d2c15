// Guessing passwords, making accounts and devices in bulk, and using old or revoked tokens,
// attacked over real HTTP on loopback.
#include <gtest/gtest.h>

#include <poll.h>

#include <map>

#include "database_file.h"
#include "raw_http.h"
#include "raw_peer.h"
#include "rest_fixture.h"
#include "room_player.h"
#include "test_stores.h"

namespace pondra::testing {
namespace {

using net::HttpResult;
using nlohmann::json;

// Derived fixtures differ in the settings tweak they hand down, and the counts their tests assert
// follow from its numbers, so the two change together.
class IdentityLimitsTest : public RestFixture {
 protected:
  explicit IdentityLimitsTest(const std::function<void(server::ServerSettings&)>& tweak) : RestFixture(tweak) {}

  // Sends every request at once and waits for all the answers.
  std::vector<HttpResult> AllAtOnce(const std::string& path, const std::vector<json>& bodies) {
    // Sized up front so that each answer lands in the slot of its own request: answers may come in
    // any order, but results[i] still belongs to bodies[i].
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
  // Only a status that occurred gets an entry, so callers ask count() before at(), which throws
  // for a missing key.
  static std::map<int, int> StatusCounts(const std::vector<HttpResult>& results) {
    std::map<int, int> counts;
    for (const auto& r : results) ++counts[r.status];
    return counts;
  }
  // A 429 names its wait, in the header and the body, within the limit's window.
  static void ExpectRetryAfter(const HttpResult& r, int window_s) {
    ASSERT_EQ(r.status, 429) << r.body;
    // std::stoi below throws on an empty string, so a missing header has to end this helper here.
    // An ASSERT leaves only the helper; the calling test goes on.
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
          // Zero switches this limit off, so the refusals in the test come from the count per name
          // although every guess comes from the same address.
          s.identity.failed_logins_per_address = 0;
        }) {}
};

TEST_F(FailedLoginsPerNameTest, ParallelGuessesGetOnlyTheAllowedTriesThenTheNameAnswers429) {
  // The first login with an unknown name creates the account, which makes "right" its password. It
  // uses up none of the 3 tries, or fewer than 3 guesses below would get a 401.
  ASSERT_TRUE(Login("ann", "right").ok);
  std::vector<json> guesses;
  for (int i = 0; i < 24; ++i) guesses.push_back({{"name", "ann"}, {"password", "guess-" + std::to_string(i)}});
  const auto results = AllAtOnce("/auth/login", guesses);
  const auto counts = StatusCounts(results);
  // The count can be exact because 3 tries per 600 s give one back every 200 s, far longer than
  // the flood lasts. Of 24 parallel guesses 3 are checked and 21 refused; a check and a count done
  // in separate steps could let more through.
  EXPECT_EQ(counts.count(401) ? counts.at(401) : 0, 3) << "only the allowed guesses reach the password check";
  EXPECT_EQ(counts.count(429) ? counts.at(429) : 0, 21);
  for (const auto& r : results) {
    if (r.status == 429) ExpectRetryAfter(r, 600);
  }
  // Even the right password is refused now, so the limit tells a guesser nothing; other names
  // are not affected.
  ExpectRetryAfter(PostLogin("ann", "right"), 600);
  EXPECT_EQ(PostLogin("bob", "pw").status, 200);
  // A try refused with 429 is not a login failure, so the metric stays at the 3 checked guesses.
  EXPECT_EQ(Metric("pondra_login_failures_total"), 3);
  // The 21 refused guesses plus the refused right password make 22.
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
          // The limit per name is off here, so that only the address can be what is counted.
          s.identity.failed_logins_per_name = 0;
          s.identity.failed_logins_per_address = 4;
          s.identity.failed_login_window_s = 300;
        }) {}
};

TEST_F(FailedLoginsPerAddressTest, WrongPasswordsAcrossNamesAreCountedPerAddressAndRightOnesAreNot) {
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Login("user-" + std::to_string(i), "pw").ok);
  // With the 6 logins above these make 24 successes from one address. If they used up the
  // allowance of 4, the wrong passwords below would get a 429 instead of a 401.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(PostLogin("user-" + std::to_string(i), "pw").status, 200);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(PostLogin("user-" + std::to_string(i), "nope").status, 401) << i;
  // The address has spent its 4 failures, each on a different name. user-4 and user-5 have not
  // failed once, yet both are refused, and user-5 even with the right password.
  ExpectRetryAfter(PostLogin("user-4", "nope"), 300);
  ExpectRetryAfter(PostLogin("user-5", "pw"), 300);
}

class CreationsPerAddressTest : public IdentityLimitsTest {
 protected:
  CreationsPerAddressTest()
      : IdentityLimitsTest([](server::ServerSettings& s) {
          // The test spends these 3 on the device dev-a, the account carol and a single device of
          // the flood.
          s.identity.creations_per_address = 3;
          s.identity.creation_window_s = 3600;
        }) {}
};

TEST_F(CreationsPerAddressTest, NewAccountsAndDevicesShareOneAllowanceThatAFloodCannotOverrun) {
  EXPECT_EQ(PostClaim("dev-a").status, 200);
  // Five refused claims are more than the whole allowance, so if they counted, carol could not be
  // created on the next line.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PostClaim("dev-a").status, 409) << "a refused claim creates nothing";
  EXPECT_EQ(PostLogin("carol", "pw").status, 200);
  std::vector<json> flood;
  for (int i = 0; i < 20; ++i) flood.push_back({{"device", "flood-" + std::to_string(i)}});
  const auto results = AllAtOnce("/auth/guest", flood);
  const auto counts = StatusCounts(results);
  // One creation is left of the 3, so of 20 parallel claims one succeeds and 19 are refused. At
  // one creation per 1200 s, none comes back while the test runs.
  EXPECT_EQ(counts.count(200) ? counts.at(200) : 0, 1);
  EXPECT_EQ(counts.count(429) ? counts.at(429) : 0, 19);
  ExpectRetryAfter(PostLogin("dave", "pw"), 3600);
  ExpectRetryAfter(PostClaim("dev-b"), 3600);
  EXPECT_EQ(PostLogin("carol", "pw").status, 200) << "logging in to an existing account creates nothing";
}

// A POST sent from a loopback address of the test's choosing (all of 127/8 is loopback), its
// answer read as it comes; the server closes after it ("Connection: close").
class PostFrom {
 public:
  PostFrom(uint16_t port, const std::string& source, const std::string& path, const std::string& body,
           const std::string& token = "")
      : fd_(ConnectLoopback(port, source.c_str())) {
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (fd_ >= 0) ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    done_ = fd_ < 0;
  }
  ~PostFrom() {
    if (fd_ >= 0) ::close(fd_);
  }
  PostFrom(const PostFrom&) = delete;
  PostFrom& operator=(const PostFrom&) = delete;

  int fd() const { return done_ ? -1 : fd_; }
  bool done() const { return done_; }
  // Reads what has come; the answer is whole once the server closes.
  void ReadSome() {
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) answer_.append(buffer, static_cast<std::size_t>(n));
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) done_ = true;
  }
  int Status() const { return answer_.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer_.substr(9, 3)) : 0; }
  std::string Body() const {
    const std::size_t at = answer_.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer_.substr(at + 4);
  }
  bool HasHeader(const std::string& name) const { return answer_.find("\r\n" + name + ": ") != std::string::npos; }

 private:
  int fd_;
  bool done_ = false;
  std::string answer_;
};

// Reads every unfinished request until `enough` holds or the deadline passes; whether it held.
bool ReadUntil(const std::vector<PostFrom*>& requests, const std::function<bool()>& enough, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!enough()) {
    std::vector<pollfd> fds;
    std::vector<PostFrom*> open;
    for (PostFrom* r : requests) {
      if (r->fd() >= 0) {
        fds.push_back({r->fd(), POLLIN, 0});
        open.push_back(r);
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (open.empty() || left.count() <= 0) return enough();
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents) open[i]->ReadSome();
    }
  }
  return true;
}

json LoginBody(const std::string& name) { return {{"name", name}, {"password", "pw-" + name}}; }

// The status of one login from `source`, with its Retry-After when it is a 429.
int LoginFrom(uint16_t port, const std::string& source, const std::string& name) {
  PostFrom login(port, source, "/auth/login", LoginBody(name).dump());
  ReadUntil(
      {&login}, [&] { return login.done(); }, std::chrono::seconds(20));
  if (login.Status() == 429) {
    EXPECT_TRUE(login.HasHeader("Retry-After")) << source << " " << name;
  }
  return login.Status();
}

class LoginRateTest : public IdentityLimitsTest {
 protected:
  LoginRateTest()
      : IdentityLimitsTest([](server::ServerSettings& s) {
          s.identity.failed_logins_per_name = 0;
          s.identity.failed_logins_per_address = 0;
          s.identity.logins_per_name = 3;
          s.identity.logins_per_address = 5;
          s.identity.login_window_s = 600;
        }) {}
  uint16_t Port() { return harness_.server().Port(); }
};

TEST_F(LoginRateTest, RightPasswordsAreCountedOverTimePerNameAndPerAddress) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoginFrom(Port(), "127.0.0.1", "ann"), 200) << i;
  // The name is spent, whichever address asks, and says how long to wait.
  const auto refused = PostLogin("ann", "pw-ann");
  ExpectRetryAfter(refused, 600);
  EXPECT_NE(refused.body.find("name"), std::string::npos) << refused.body;
  EXPECT_EQ(LoginFrom(Port(), "127.0.0.2", "ann"), 429);
  // The address has two logins left, then other names answer 429 from it but not from another.
  EXPECT_EQ(LoginFrom(Port(), "127.0.0.1", "bob"), 200);
  EXPECT_EQ(LoginFrom(Port(), "127.0.0.1", "bob"), 200);
  const auto spent = PostLogin("carol", "pw-carol");
  ExpectRetryAfter(spent, 600);
  EXPECT_NE(spent.body.find("address"), std::string::npos) << spent.body;
  EXPECT_EQ(LoginFrom(Port(), "127.0.0.2", "carol"), 200);
  // A body the server cannot read costs none of the counts.
  for (int i = 0; i < 5; ++i) {
    PostFrom empty_password(Port(), "127.0.0.3", "/auth/login", R"({"name":"dave","password":""})");
    ReadUntil(
        {&empty_password}, [&] { return empty_password.done(); }, std::chrono::seconds(20));
    EXPECT_EQ(empty_password.Status(), 400);
  }
  EXPECT_EQ(LoginFrom(Port(), "127.0.0.3", "dave"), 200);
  EXPECT_EQ(Metric("pondra_logins_total"), 7);
}

class TokenCapTest : public ::testing::WithParamInterface<StoreKind>, public IdentityLimitsTest {
 protected:
  TokenCapTest()
      : IdentityLimitsTest([](server::ServerSettings& s) {
          UseStore(GetParam(), s);
          s.identity.max_tokens_per_account = 3;
        }) {}
  int MeStatus(const std::string& token) { return Raw("GET", "/me", "", {{"Authorization", "Bearer " + token}}).status; }
};
INSTANTIATE_TEST_SUITE_P(Stores, TokenCapTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreName);

TEST_P(TokenCapTest, ALoginBeyondTheCapRevokesTheOldestTokensAtOnce) {
  std::vector<std::string> tokens;
  std::string id;
  for (int i = 0; i < 3; ++i) {
    const auto login = Login("ann", "pw");
    ASSERT_TRUE(login.ok);
    tokens.push_back(login.token);
    id = login.user_id;
  }
  // The oldest two are checked (and so cached) just before the logins that revoke them.
  EXPECT_EQ(MeStatus(tokens[0]), 200);
  EXPECT_EQ(MeStatus(tokens[1]), 200);
  for (int i = 0; i < 2; ++i) tokens.push_back(Login("ann", "pw").token);
  EXPECT_EQ(MeStatus(tokens[0]), 401);
  EXPECT_EQ(MeStatus(tokens[1]), 401);
  for (std::size_t i = 2; i < tokens.size(); ++i) EXPECT_EQ(MeStatus(tokens[i]), 200) << i;
  if (GetParam() == StoreKind::Sqlite) {
    const std::string db = harness_.server().Settings().db_path;
    EXPECT_EQ(QueryNumberOnDatabaseFile(db, "SELECT count(*) FROM tokens WHERE key = '" + id + "'"), 3);
  }
  // Other accounts keep theirs.
  const auto bob = Login("bob", "pw");
  EXPECT_EQ(MeStatus(bob.token), 200);
  EXPECT_EQ(MeStatus(tokens[4]), 200);
}

// Logins with the right password from several addresses, each within every limit, keep the
// hashing threads busy for seconds: a guest claim and a logout must not wait behind them, and
// neither must the login of a player at another address.
class LoginFloodTest : public IdentityLimitsTest {
 protected:
  LoginFloodTest()
      : IdentityLimitsTest([](server::ServerSettings& s) {
          s.identity = server::IdentityLimits{};  // the operator defaults
          s.password_hash_cost = server::PasswordHashCost::Interactive;
        }) {}
};

TEST_F(LoginFloodTest, GuestClaimsLogoutsAndOtherAddressesLoginsAreAnsweredWhileLoginsQueue) {
  const uint16_t port = harness_.server().Port();
  constexpr int kAddresses = 8, kNamesPerAddress = 4, kLoginsPerName = 5;  // 5 per name, 20 per address at once
  auto source = [](int a) { return "127.0.0." + std::to_string(a + 2); };
  auto name = [](int a, int n) { return "flood-" + std::to_string(a) + "-" + std::to_string(n); };
  const auto user = Login("real", "pw");
  ASSERT_TRUE(user.ok) << user.error;
  {
    std::vector<std::unique_ptr<PostFrom>> creations;
    std::vector<PostFrom*> all;
    for (int a = 0; a < kAddresses; ++a) {
      for (int n = 0; n < kNamesPerAddress; ++n) {
        creations.push_back(std::make_unique<PostFrom>(port, source(a), "/auth/login", LoginBody(name(a, n)).dump()));
        all.push_back(creations.back().get());
      }
    }
    ASSERT_TRUE(ReadUntil(
        all, [&] { return std::all_of(all.begin(), all.end(), [](auto* r) { return r->done(); }); }, std::chrono::seconds(120)));
    for (auto* r : all) ASSERT_EQ(r->Status(), 200) << r->Body();
  }
  std::vector<std::unique_ptr<PostFrom>> flood;
  for (int a = 0; a < kAddresses; ++a) {
    for (int n = 0; n < kNamesPerAddress; ++n) {
      for (int i = 0; i < kLoginsPerName; ++i) {
        flood.push_back(std::make_unique<PostFrom>(port, source(a), "/auth/login", LoginBody(name(a, n)).dump()));
      }
    }
  }
  const auto start = std::chrono::steady_clock::now();
  PostFrom claim(port, "127.0.0.1", "/auth/guest", json{{"device", "dev-during-flood"}}.dump());
  PostFrom logout(port, "127.0.0.1", "/auth/logout", "", user.token);
  PostFrom login(port, "127.0.0.1", "/auth/login", json{{"name", "real"}, {"password", "pw"}}.dump());
  std::vector<PostFrom*> all = {&claim, &logout, &login};
  for (auto& r : flood) all.push_back(r.get());
  for (PostFrom* mine : {&claim, &logout, &login}) {
    SCOPED_TRACE(mine == &claim ? "guest claim" : mine == &logout ? "logout" : "login");
    ASSERT_TRUE(ReadUntil(
        all, [&] { return mine->done(); }, std::chrono::seconds(120)));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto answered = std::count_if(flood.begin(), flood.end(), [](const auto& r) { return r->done(); });
    EXPECT_EQ(mine->Status(), 200) << mine->Body();
    // Answered ahead of the logins queued before it, not after: the order, not the time (which
    // depends on how fast the machine hashes), shows that it did not wait behind them.
    EXPECT_LT(answered, static_cast<long>(flood.size() / 2))
        << answered << " of " << flood.size() << " logins answered first (after " << waited << " s)";
  }
  // The logins themselves were within every limit: each is answered, and lets the player in.
  ASSERT_TRUE(ReadUntil(
      all, [&] { return std::all_of(all.begin(), all.end(), [](auto* r) { return r->done(); }); }, std::chrono::seconds(120)));
  for (const auto& r : flood) EXPECT_EQ(r->Status(), 200) << r->Body();
}

// The answer to a hello with this token: "connected", or the error's code.
std::string HelloWith(net::NetLoop& loop, const std::string& url, const std::string& token) {
  RawPeer peer(loop, url);
  peer.Send({{"op", "hello"}, {"protocol", 2}, {"game", "0.5"}, {"token", token}});
  // Waiting for either answer lets a refused hello return at once instead of running into the
  // timeout.
  loop.PollUntil([&] { return peer.Count("connected") + peer.Count("error") > 0; }, std::chrono::seconds(5));
  if (peer.Count("connected")) return "connected";
  // The pointer is null when no error came either; "nothing" then shows up in the failed
  // comparison instead of a crash.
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
  int MeStatus(const std::string& token) { return Raw("GET", "/me", "", {{"Authorization", "Bearer " + token}}).status; }
};

// These tokens age by an edit of the database, which a node's cache does not see (the cache
// keeps a token's issue time and expires it on its own; tests/server/token_cache_test.cpp).
class TokenAgedInTheDatabaseTest : public TokenLifetimeTest {
 protected:
  // With a cache time of 0 the edited row takes effect at once. Otherwise the first GET /me in the
  // test could leave the token cached with its old issue time, and it would still be accepted
  // after the edit.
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
  EXPECT_EQ(
      Raw("PUT", "/users/" + account.user_id + ".json", record.dump(), {{"Authorization", "Bearer " + account.token}}).status,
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
  // The order matters: without this write before the logout, the next one could be refused by a
  // plain database lookup and would not show that the logout also reaches the cached token.
  ASSERT_EQ(put(first.token), 200);  // the token is in the node's cache now
  EXPECT_EQ(logout(first.token), 200);
  EXPECT_EQ(put(first.token), 401) << "a revoked token writes nothing, even right after the logout";
  EXPECT_EQ(MeStatus(first.token), 401);
  // Both tokens belong to the same account, so the logout goes by token and not by user.
  EXPECT_EQ(MeStatus(second.token), 200);
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), first.token), "32767");
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), second.token), "connected");
  // The game's room client reports the refused token, then a failed connect.
  RoomPlayer stale(loop_, "");
  stale.client().SetToken(first.token);
  // True means only that the attempt has started; the refusal arrives later, as the events checked
  // below.
  ASSERT_TRUE(stale.client().Connect(harness_.RoomsUrl(), "0.5", "ann"));
  ASSERT_TRUE(stale.WaitFor("connect_failed"));
  EXPECT_EQ(stale.Last("error:hello").code, net::room_error::kBadToken);
  EXPECT_EQ(stale.Count("connected"), 0u);
  EXPECT_EQ(logout(first.token), 401) << "already revoked";
  // A missing token gets the same 401 as a revoked one. The guest's token below gets 403 instead:
  // it is recognised but may not be revoked, and the hello after it shows that it still works.
  EXPECT_EQ(logout(""), 401);
  const std::string guest = GuestToken("dev-g");
  EXPECT_EQ(logout(guest), 403);
  EXPECT_EQ(HelloWith(loop_, harness_.RoomsUrl(), guest), "connected");
  EXPECT_EQ(Raw("GET", "/auth/logout", "").status, 405);
}

}  // namespace
}  // namespace pondra::testing
