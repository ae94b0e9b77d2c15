// The leaderboard's top-rows query, the stores' start-up checks and several nodes on one
// database, on both stores, over real HTTP on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "database_file.h"
#include "rest_fixture.h"
#include "test_stores.h"

namespace pondra::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct Row {
  std::string key;
  std::string login_type;
  int wins;
};

class TopRowsTest : public ::testing::WithParamInterface<StoreKind>, public RestFixture {
 protected:
  TopRowsTest() : RestFixture([](server::ServerSettings& s) { UseStore(GetParam(), s); }) {}

  void Write(const Row& row) {
    if (!tokens_.count(row.key)) tokens_[row.key] = GuestToken(row.key);
    rest_.SetToken(tokens_[row.key]);
    const json record = {{"UserName", row.key},
                         {"AccessToken", row.key},
                         {"LoginType", row.login_type},
                         {"TotalWinningHands", row.wins},
                         {"TotalLoseHands", 1}};
    ASSERT_TRUE(Put(row.key, record).Ok()) << row.key;
  }
  // The keys of an answer's members in the order of the text.
  std::vector<std::string> KeysOf(const std::string& path) {
    const auto raw = Raw("GET", path, "");
    EXPECT_EQ(raw.status, 200) << path << ": " << raw.body;
    std::vector<std::string> keys;
    const ordered_json answer = ordered_json::parse(raw.body, nullptr, false);
    if (!answer.is_object()) return keys;
    for (const auto& [key, value] : answer.items()) keys.push_back(key);
    return keys;
  }
  // What the leaderboard makes of the whole collection: its "FB" rows in the order of the
  // answer, stable-sorted by wins, the first `n`.
  std::vector<std::string> LeaderboardFromWholeCollection(std::size_t n) {
    const ordered_json all = ordered_json::parse(Raw("GET", "/users.json", "").body);
    std::vector<std::pair<std::string, int>> rows;
    for (const auto& [key, value] : all.items()) {
      if (value["LoginType"] == "FB") rows.emplace_back(key, value["TotalWinningHands"].get<int>());
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < rows.size() && i < n; ++i) keys.push_back(rows[i].first);
    return keys;
  }

  std::map<std::string, std::string> tokens_;
};
INSTANTIATE_TEST_SUITE_P(Stores, TopRowsTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreName);

constexpr const char* kLeaderboard = "/users.json?orderBy=%22TotalWinningHands%22&limitToLast=10&LoginType=%22FB%22";

TEST_P(TopRowsTest, OnlyFbRowsMostWinsFirstEqualWinsInKeyOrder) {
  EXPECT_EQ(Raw("GET", kLeaderboard, "").body, "null");
  for (const Row& row : {Row{"fb-b", "FB", 5}, Row{"fb-c", "FB", 9}, Row{"fb-a", "FB", 5}, Row{"guest", "Guest", 20}}) {
    Write(row);
  }
  EXPECT_EQ(KeysOf(kLeaderboard), (std::vector<std::string>{"fb-c", "fb-a", "fb-b"}));
  // Without the filter every kind counts; the limit holds.
  EXPECT_EQ(KeysOf("/users.json?orderBy=\"TotalWinningHands\"&limitToLast=2"), (std::vector<std::string>{"guest", "fb-c"}));
  // A new count moves a row: the index follows every write.
  Write({"fb-b", "FB", 10});
  Write({"fb-c", "Guest", 9});
  EXPECT_EQ(KeysOf(kLeaderboard), (std::vector<std::string>{"fb-b", "fb-a"}));
  const json rows = json::parse(Raw("GET", kLeaderboard, "").body);
  EXPECT_EQ(rows["fb-b"]["TotalWinningHands"], 10);
  EXPECT_EQ(rows["fb-b"]["UserName"], "fb-b");
}

TEST_P(TopRowsTest, TenOfManyRowsAreTheFirstTenTheWholeCollectionGivesTheLeaderboard) {
  // Ties across the cut, keys whose byte order differs from a dictionary's, a guest at the top.
  const std::vector<Row> rows = {{"b", "FB", 3},  {"B", "FB", 3},      {"a b", "FB", 7}, {"a-b", "FB", 7}, {"Z", "FB", 0},
                                 {"00", "FB", 3}, {"zz", "FB", 12},    {"q", "FB", 1},   {"Q", "FB", 3},   {"ab", "FB", 3},
                                 {"aB", "FB", 3}, {"g1", "Guest", 50}, {"x", "FB", 2},   {"é", "FB", 3}};
  for (const Row& row : rows) Write(row);
  const auto top = KeysOf(kLeaderboard);
  EXPECT_EQ(top.size(), 10u);
  EXPECT_EQ(top, LeaderboardFromWholeCollection(10));
  EXPECT_EQ(top.front(), "zz");
}

TEST_P(TopRowsTest, AnotherSchemaVersionIsRefusedAtStartAndTheSameOneServes) {
  Write({"dev", "FB", 1});
  const auto settings = harness_.server().Settings();
  harness_.Restart();  // the same version starts again
  EXPECT_EQ(KeysOf(kLeaderboard), std::vector<std::string>{"dev"});
  if (GetParam() == StoreKind::Sqlite) {
    ExecOnDatabaseFile(settings.db_path, "PRAGMA user_version = 2");
  } else {
    PostgresCluster::Exec(settings.db_path, "UPDATE pondra_schema SET version = 2");
  }
  auto again = settings;
  again.port = 0;
  server::EmbeddedServer refused(again);
  std::string error;
  EXPECT_EQ(refused.Start(&error), server::StartResult::DatabaseError);
  EXPECT_NE(error.find("has schema version 2; this server uses version 1"), std::string::npos) << error;
}

TEST_P(TopRowsTest, TwoNodesOnOneDatabaseShareRecordsAccountsAndTokens) {
  auto settings = harness_.server().Settings();
  settings.port = 0;
  server::EmbeddedServer other(settings);
  ASSERT_EQ(other.Start(), server::StartResult::Started);
  net::RestClient on_other(loop_, other.HttpBase());

  Write({"dev", "FB", 4});
  const auto read = Await<net::JsonReply>(loop_, [&](auto done) { on_other.GetJson("/users/dev.json", done); });
  EXPECT_EQ(read.value["TotalWinningHands"], 4);
  // A token of one node writes through the other; an account made on one logs in on the other.
  on_other.SetToken(tokens_["dev"]);
  const json record = {{"UserName", "dev"}, {"LoginType", "FB"}, {"TotalWinningHands", 6}};
  EXPECT_TRUE(Await<net::JsonReply>(loop_, [&](auto done) { on_other.PutJson("/users/dev.json", record, done); }).Ok());
  EXPECT_EQ(json::parse(Raw("GET", kLeaderboard, "").body)["dev"]["TotalWinningHands"], 6);
  const auto account = Login("Ann", "pw");
  ASSERT_TRUE(account.ok);
  const auto there = Await<net::LoginReply>(loop_, [&](auto done) { on_other.Login("Ann", "pw", done); });
  EXPECT_EQ(there.user_id, account.user_id);
  EXPECT_EQ(Await<net::LoginReply>(loop_, [&](auto done) { on_other.Login("Ann", "wrong", done); }).status, 401);
}

class TopRowsQueryTest : public RestFixture {
 protected:
  TopRowsQueryTest() : RestFixture([](server::ServerSettings& s) { s.http.collection_reads_per_address = 1; }) {}
};

TEST_F(TopRowsQueryTest, BadQueriesAre400AndOnlyThePlainCollectionIsLimited) {
  const struct {
    const char* query;
    int status;
  } cases[] = {
      {"?orderBy=%22TotalLoseHands%22&limitToLast=10", 400},
      {"?orderBy=%22TotalWinningHands%22", 400},
      {"?limitToLast=10", 400},
      {"?orderBy=TotalWinningHands&limitToLast=0", 400},
      {"?orderBy=TotalWinningHands&limitToLast=101", 400},
      {"?orderBy=TotalWinningHands&limitToLast=-1", 400},
      {"?orderBy=TotalWinningHands&limitToLast=ten", 400},
      {"?orderBy=TotalWinningHands&limitToLast=99999999", 400},
      {"?orderBy=TotalWinningHands&limitToLast=100", 200},
      {"?orderBy=\"TotalWinningHands\"&limitToLast=1", 200},
      {"?orderBy=TotalWinningHands&limitToLast=3&LoginType=FB&auth=x", 200},
  };
  for (const auto& c : cases) EXPECT_EQ(Raw("GET", std::string("/users.json") + c.query, "").status, c.status) << c.query;
  // None of those used the whole-collection allowance of one.
  EXPECT_EQ(Raw("GET", "/users.json?auth=x", "").status, 200);
  EXPECT_EQ(Raw("GET", "/users.json", "").status, 429);
}

TEST(StoreStartTest, AnUnreachablePostgresqlIsAClearErrorWithoutThePassword) {
  auto settings = TestSettings(FreshTempDir("unreachable"));
  settings.db_path = "postgresql://pondra:s3cret@127.0.0.1:1/records";
  server::EmbeddedServer server(settings);
  std::string error;
  EXPECT_EQ(server.Start(&error), server::StartResult::DatabaseError);
  EXPECT_EQ(error.rfind("cannot reach PostgreSQL at postgresql://pondra:***@127.0.0.1:1/records: ", 0), 0u) << error;
  EXPECT_EQ(error.find("s3cret"), std::string::npos);
}

TEST(StoreStartTest, AFileFromBeforeSchemaVersionsKeepsItsRecordsAndGetsTheIndexes) {
  const auto dir = FreshTempDir("old-file");
  auto settings = TestSettings(dir);
  ExecOnDatabaseFile(settings.db_path,
                     "CREATE TABLE user_records (key TEXT PRIMARY KEY, body TEXT NOT NULL, updated_ms INTEGER NOT NULL) "
                     "WITHOUT ROWID;"
                     "INSERT INTO user_records VALUES ('old', '{\"UserName\":\"Old\",\"AccessToken\":\"old\","
                     "\"LoginType\":\"FB\",\"TotalWinningHands\":8,\"TotalLoseHands\":0}', 0);");
  server::EmbeddedServer server(settings);
  ASSERT_EQ(server.Start(), server::StartResult::Started);
  net::NetLoop loop;
  net::HttpClient http(loop);
  const auto top =
      Await<net::HttpResult>(loop, [&](auto done) { http.Request("GET", server.HttpBase() + kLeaderboard, "", {}, done); });
  EXPECT_EQ(json::parse(top.body)["old"]["TotalWinningHands"], 8);
}

}  // namespace
}  // namespace pondra::testing
