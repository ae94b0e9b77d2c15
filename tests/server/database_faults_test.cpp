// A database file with damaged pages is refused at start with a clear message, and commits
// that fail are answered 503, logged (at most about once a second) and counted. PostgreSQL
// killed and started again: logins answer 503 while it is away, every 5xx is logged with its
// path, and the first requests after it is back succeed.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "database_file.h"
#include "rest_fixture.h"
#include "test_stores.h"

namespace pondra::testing {
namespace {

using nlohmann::json;

// A database the server made, filled with 3,000 records over many pages, then closed.
std::string FilledDatabase(const std::filesystem::path& dir) {
  const auto settings = TestSettings(dir);
  {
    server::EmbeddedServer server(settings);
    EXPECT_EQ(server.Start(), server::StartResult::Started);
  }
  std::string sql = "BEGIN;";
  for (int i = 0; i < 3000; ++i) {
    sql += "INSERT INTO user_records VALUES ('dev-" + std::to_string(i) + "', '{\"UserName\":\"player number " +
           std::to_string(i) + "\"}', 0);";
  }
  ExecOnDatabaseFile(settings.db_path, sql + "COMMIT;");
  return settings.db_path;
}

// Overwrites `count` pages of 4 KiB from page `first` (1 = the file's first page).
void DamagePages(const std::string& path, int first, int count, char fill) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file);
  file.seekp(static_cast<std::streamoff>(first - 1) * 4096);
  const std::string garbage(static_cast<std::size_t>(count) * 4096, fill);
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

TEST(DatabaseFaultsTest, AFileWithDamagedPagesIsRefusedAtStartAndAnIntactOneServes) {
  const struct {
    const char* damage;
    int first_page, pages;
    char fill;
  } cases[] = {{"record pages", 5, 3, '\x5a'}, {"the page index", 2, 1, '\x00'}, {"the file header", 1, 1, '\x13'}};
  for (const auto& c : cases) {
    const auto dir = FreshTempDir("damaged");
    const std::string db = FilledDatabase(dir);
    {
      server::EmbeddedServer intact(TestSettings(dir));
      ASSERT_EQ(intact.Start(), server::StartResult::Started) << "an intact file serves";
    }
    DamagePages(db, c.first_page, c.pages, c.fill);
    server::EmbeddedServer damaged(TestSettings(dir));
    std::string error;
    EXPECT_EQ(damaged.Start(&error), server::StartResult::DatabaseError) << c.damage;
    EXPECT_FALSE(damaged.Running());
    EXPECT_NE(error.find("is damaged"), std::string::npos) << c.damage << ": " << error;
    EXPECT_NE(error.find(db), std::string::npos) << "the message names the file";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

class FailedCommitTest : public RestFixture {};

// What the server logs while it lives (the in-process server writes to the default logger).
class CapturedLog {
 public:
  CapturedLog() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
    spdlog::default_logger()->sinks().push_back(sink_);
  }
  ~CapturedLog() { Release(); }
  void Release() {
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string Text() {
    spdlog::default_logger()->flush();
    return text_.str();
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST_F(FailedCommitTest, FailedCommitsAre503LoggedAtMostOnceASecondAndCounted) {
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  spdlog::default_logger()->sinks().push_back(sink);
  rest_.SetToken(GuestToken("poisoned"));
  ASSERT_TRUE(Put("poisoned", {{"UserName", "before"}}).Ok());
  // The disk "fills up" for this one record: its every commit fails inside SQLite.
  ExecOnDatabaseFile(harness_.server().Settings().db_path,
                     "CREATE TRIGGER full_disk BEFORE UPDATE ON user_records WHEN NEW.key = 'poisoned' "
                     "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
  const auto start = std::chrono::steady_clock::now();
  constexpr int kWrites = 30;
  for (int i = 0; i < kWrites; ++i) EXPECT_EQ(Put("poisoned", {{"UserName", "after"}}).status, 503) << i;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  spdlog::default_logger()->flush();
  auto& sinks = spdlog::default_logger()->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());

  const std::string text = log.str();
  std::size_t lines = 0;
  for (std::size_t at = text.find("record commit failed"); at != std::string::npos;
       at = text.find("record commit failed", at + 1)) {
    ++lines;
  }
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, static_cast<std::size_t>(seconds) + 1) << text;
  EXPECT_NE(text.find("database or disk is full"), std::string::npos) << "the line says why";
  EXPECT_EQ(Metric("pondra_record_commit_failures_total"), kWrites);
  EXPECT_EQ(Metric("pondra_record_put_failures_total"), kWrites);
  // Nothing of the failed writes is stored, and the record writes again once the fault is gone.
  EXPECT_EQ(Get("/users/poisoned.json").value["UserName"], "before");
  ExecOnDatabaseFile(harness_.server().Settings().db_path, "DROP TRIGGER full_disk");
  EXPECT_TRUE(Put("poisoned", {{"UserName", "after"}}).Ok());
}

// A node on a PostgreSQL of its own, which the test kills with SIGKILL (every process of it, as
// a crash of the database machine would) and starts again.
class PostgresOutageTest : public ::testing::Test {
 protected:
  // Checked tokens are kept long, so that a logout while the database is away gets as far as
  // the delete.
  PostgresOutageTest()
      : harness_([&](server::ServerSettings& s) {
          s.db_path = cluster_.url();
          s.identity.token_cache_ms = 600000;
        }),
        rest_(loop_, harness_.HttpBase()) {}

  net::JsonReply Put(const std::string& key, int wins) {
    return Await<net::JsonReply>(loop_, [&](auto done) {
      rest_.PutJson(net::RestClient::RecordPath(key), {{"UserName", key}, {"TotalWinningHands", wins}}, done);
    });
  }
  net::LoginReply Login(const std::string& name) {
    return Await<net::LoginReply>(loop_, [&](auto done) { rest_.Login(name, "secret", done); });
  }
  net::LoginReply Claim(const std::string& device) {
    return Await<net::LoginReply>(loop_, [&](auto done) { rest_.ClaimGuest(device, done); });
  }
  // Every kind of request the first players after an outage make, each at its first try.
  void ExpectAllSucceedAtOnce(const std::string& round) {
    SCOPED_TRACE(round);
    const auto put = Put("outage-guest", 5);
    EXPECT_TRUE(put.Ok()) << put.status << " " << put.error;
    const auto login = Login("Ann");
    EXPECT_TRUE(login.ok) << login.status << " " << login.error;
    const auto created = Login("New in " + round);
    EXPECT_TRUE(created.ok) << created.status << " " << created.error;
    const auto claim = Claim("device-after-" + round);
    EXPECT_TRUE(claim.ok) << claim.status << " " << claim.error;
    const auto read =
        Await<net::JsonReply>(loop_, [&](auto done) { rest_.GetJson(net::RestClient::RecordPath("outage-guest"), done); });
    EXPECT_TRUE(read.Ok()) << read.error;
  }

  PostgresCluster cluster_{"outage"};
  ServerHarness harness_;
  net::NetLoop loop_;
  net::RestClient rest_;
};

TEST_F(PostgresOutageTest, FirstRequestsAfterTheDatabaseReturnsSucceedAndAuthAnswers503WhileItIsAway) {
  ASSERT_TRUE(harness_.server().Running());
  CapturedLog log;
  const auto ann = Login("Ann");
  ASSERT_TRUE(ann.ok) << ann.error;
  net::RestClient ann_phone(loop_, harness_.HttpBase());
  ann_phone.SetToken(ann.token);
  ASSERT_TRUE(Await<net::LoginReply>(loop_, [&](auto done) { ann_phone.Me(done); }).ok);
  auto logout = [&] { return Await<net::JsonReply>(loop_, [&](auto done) { ann_phone.Logout(done); }); };
  const auto guest = Claim("outage-guest");
  ASSERT_TRUE(guest.ok) << guest.error;
  rest_.SetToken(guest.token);
  ASSERT_TRUE(Put("outage-guest", 1).Ok());

  // Killed and back with no request in between: every connection the node holds is dead and
  // still looks fine to it.
  cluster_.KillHard();
  cluster_.Restart();
  ExpectAllSucceedAtOnce("a quiet outage");

  // Requests while it is away: the database's absence is a 503 everywhere, the login and the
  // guest claim too, and each answer is logged with its path and cause.
  cluster_.KillHard();
  EXPECT_EQ(Put("outage-guest", 9).status, 503);
  EXPECT_EQ(Login("Ann").status, 503);
  EXPECT_EQ(Claim("device-in-the-dark").status, 503);
  EXPECT_EQ(logout().status, 503) << "not revoked, and not unknown either";
  const std::string text = log.Text();
  for (const char* line : {"answered 503 to PUT /users/outage-guest.json: record not stored",
                           "answered 503 to POST /auth/login: login failed: postgresql",
                           "answered 503 to POST /auth/guest: claim failed: postgresql"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find(guest.token), std::string::npos) << "no token in the log";
  EXPECT_EQ(text.find("secret"), std::string::npos) << "no password in the log";
  cluster_.Restart();
  ExpectAllSucceedAtOnce("an outage with requests");
  const auto record =
      Await<net::JsonReply>(loop_, [&](auto done) { rest_.GetJson(net::RestClient::RecordPath("outage-guest"), done); });
  EXPECT_EQ(record.value["TotalWinningHands"], 5) << "the write refused while away is not stored";
  EXPECT_TRUE(logout().Ok());
}

}  // namespace
}  // namespace pondra::testing
