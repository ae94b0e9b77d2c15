// The record store, login, "/me", pictures, remote configuration, health and metrics, over
// real HTTP on loopback.
#include <gtest/gtest.h>

#include "rest_fixture.h"
#include "test_stores.h"

namespace pondra::testing {
namespace {

using net::HttpResult;
using net::JsonReply;
using net::LoginReply;
using net::RestClient;
using nlohmann::json;

// Every case runs on both stores: the same answers from SQLite and PostgreSQL.
class RecordsRestTest : public ::testing::WithParamInterface<StoreKind>, public RestFixture {
 protected:
  // The lambda captures nothing because GetParam() is static: it can be called while the
  // RestFixture base is still under construction, which is when the harness is handed its
  // settings.
  RecordsRestTest() : RestFixture([](server::ServerSettings& s) { UseStore(GetParam(), s); }) {}
};
INSTANTIATE_TEST_SUITE_P(Stores, RecordsRestTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreName);

// What does not depend on the store.
class ServerBasicsTest : public RestFixture {
 protected:
  // The default argument keeps the fixture default-constructible, as TEST_F needs, while a derived
  // fixture can still pass its own settings.
  explicit ServerBasicsTest(const std::function<void(server::ServerSettings&)>& tweak = {}) : RestFixture(tweak) {}
};

const json kRecord = {
    {"UserName", "Ann"}, {"AccessToken", "dev-1"}, {"LoginType", "Guest"}, {"TotalWinningHands", 3}, {"TotalLoseHands", 1}};
// Not the same text as kRecord.dump(): nlohmann::json sorts its keys, so a dump starts with
// AccessToken. Comparing an answer with this string therefore pins the server's field order as
// well as the values.
const char* kRecordText =
    R"({"UserName":"Ann","AccessToken":"dev-1","LoginType":"Guest","TotalWinningHands":3,"TotalLoseHands":1})";

TEST_P(RecordsRestTest, MissingRecordReadsAsNullAndAWrittenOneComesBackVerbatim) {
  const auto missing = Get(RestClient::RecordPath("dev-1"));
  // A key without a record is a successful read of JSON null, not a 404, and an empty collection
  // answers null too rather than an empty object. Neither read has a token set.
  ASSERT_TRUE(missing.Ok()) << missing.error;
  EXPECT_TRUE(missing.value.is_null());
  EXPECT_TRUE(Get(RestClient::CollectionPath()).value.is_null());

  rest_.SetToken(GuestToken("dev-1"));
  const auto put = Put("dev-1", kRecord);
  ASSERT_TRUE(put.Ok()) << put.error;
  // Raw skips the JSON parsing of GetJson, so the exact bytes and the content type can be
  // compared.
  const auto raw = Raw("GET", RestClient::RecordPath("dev-1"), "");
  EXPECT_EQ(raw.status, 200);
  EXPECT_EQ(raw.body, kRecordText);
  EXPECT_EQ(raw.content_type, "application/json");
}

TEST_P(RecordsRestTest, CollectionListsEveryRecordOrderedByKey) {
  // Written out of order on purpose. The expected order is by byte value: '0' (0x30), 'A' (0x41),
  // 'a' (0x61), 'b' (0x62). A collation that ignores case or punctuation could place "a device"
  // before "A-device".
  for (const std::string key : {"b-device", "A-device", "a device", "0"}) {
    rest_.SetToken(GuestToken(key));
    json record = kRecord;
    // Storing the key inside the record lets the last check show that a key is listed with its own
    // record and not a neighbour's.
    record["AccessToken"] = key;
    ASSERT_TRUE(Put(key, record).Ok()) << key;
  }
  const auto raw = Raw("GET", RestClient::CollectionPath(), "");
  ASSERT_EQ(raw.status, 200);
  const json collection = json::parse(raw.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : collection.items()) keys.push_back(key);
  // nlohmann sorts object keys too, so check the order in the text itself.
  EXPECT_LT(raw.body.find("\"0\""), raw.body.find("\"A-device\""));
  // The quoted key also occurs as the AccessToken value of its own entry, but find returns the
  // first hit, which is the key or at least lies in the right entry.
  EXPECT_LT(raw.body.find("\"A-device\""), raw.body.find("\"a device\""));
  EXPECT_LT(raw.body.find("\"a device\""), raw.body.find("\"b-device\""));
  // Needed beside the order checks: find gives npos, the largest value, for a key that is absent,
  // so a missing "b-device" would still pass the comparison above.
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(collection["a device"]["AccessToken"], "a device");
}

TEST_P(RecordsRestTest, OnlyTheOwnerOfAKeyMayWriteIt) {
  const std::string mine = GuestToken("mine");
  const std::string theirs = GuestToken("theirs");
  const struct {
    const char* why;
    std::string token;
    int status;
  } cases[] = {
      {"no token", "", 401}, {"unknown token", "forged-token", 401}, {"someone else's", theirs, 403}, {"the owner", mine, 200}};
  for (const auto& c : cases) {
    rest_.SetToken(c.token);
    EXPECT_EQ(Put("mine", kRecord).status, c.status) << c.why;
  }
  // The token may also come as ?auth=, as with the database the game was written against.
  rest_.SetToken("");
  const auto by_query = Raw("PUT", "/users/theirs.json?auth=" + theirs, kRecord.dump());
  EXPECT_EQ(by_query.status, 200);

  // A device is claimed once; the first claim keeps it.
  const auto again = Await<LoginReply>(loop_, [&](auto done) { rest_.ClaimGuest("mine", done); });
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.status, 409);
}

TEST_P(RecordsRestTest, BadBodiesGet400AndStoreNothing) {
  rest_.SetToken(GuestToken("dev"));
  ASSERT_TRUE(Put("dev", kRecord).Ok());
  const std::vector<std::string> bodies = {"not json",
                                           "null",
                                           R"({"TotalWinningHands":-5})",
                                           R"({"UserName":")" + std::string(65, 'x') + R"("})",
                                           R"({"TotalLoseHands":"many"})",
                                           "{\"UserName\":\"" + std::string(5000, 'x') + "\"}"};
  for (const auto& body : bodies) {
    const auto raw = Raw("PUT", "/users/dev.json", body, {{"Authorization", "Bearer " + rest_.Token()}});
    EXPECT_EQ(raw.status, 400) << body.substr(0, 40);
  }
  EXPECT_EQ(Raw("GET", "/users/dev.json", "").body, kRecordText);
  EXPECT_EQ(Raw("GET", "/users/a.b.json", "").status, 400);
  EXPECT_EQ(Raw("GET", "/users/a%2Fb.json", "").status, 400);
  EXPECT_EQ(Raw("GET", "/users/x/y.json", "").status, 404);
}

// The name the others see keeps to its limits on the server too, whatever a client sends: a raw
// PUT of a name that breaks them is answered 400 with the reason, and the record stays.
TEST_P(RecordsRestTest, ANameOutsideItsLimitsGets400WithTheReason) {
  rest_.SetToken(GuestToken("dev"));
  ASSERT_TRUE(Put("dev", kRecord).Ok());
  const struct {
    std::string name;
    const char* error;
  } cases[] = {
      {"Thirteen lets", "UserName is longer than 12 characters"},  {" Ann", "UserName must not begin or end with a space"},
      {"Ann\\t", "UserName must not begin or end with a space"},   {"An\\u0007n", "UserName must not hold control characters"},
      {"An\\u0085n", "UserName must not hold control characters"},
  };
  for (const auto& c : cases) {
    const auto raw = Raw("PUT", "/users/dev.json", R"({"UserName":")" + c.name + R"(","LoginType":"Guest"})",
                         {{"Authorization", "Bearer " + rest_.Token()}});
    EXPECT_EQ(raw.status, 400) << c.name;
    const auto answer = nlohmann::json::parse(raw.body, nullptr, false);
    EXPECT_EQ(answer.value("error", ""), c.error) << c.name;
  }
  EXPECT_EQ(Raw("GET", "/users/dev.json", "").body, kRecordText);
  // Twelve characters of several bytes each are a name.
  const auto twelve =
      Raw("PUT", "/users/dev.json", R"({"UserName":"Zoë 日本語 ♔ éé"})", {{"Authorization", "Bearer " + rest_.Token()}});
  EXPECT_EQ(twelve.status, 200) << twelve.body;
}

TEST_P(RecordsRestTest, RecordsAndAccountsSurviveARestart) {
  rest_.SetToken(GuestToken("dev"));
  ASSERT_TRUE(Put("dev", kRecord).Ok());
  const auto account = Login("Ann", "secret");
  ASSERT_TRUE(account.ok);
  harness_.Restart();
  // Built after the restart so that it takes the base address the harness has now; rest_ was given
  // the one from before.
  RestClient after(loop_, harness_.HttpBase());
  const auto read = Await<JsonReply>(loop_, [&](auto done) { after.GetJson("/users/dev.json", done); });
  EXPECT_EQ(read.value, kRecord);
  // The same token still writes, and the account logs in with the same id.
  after.SetToken(rest_.Token());
  const auto write = Await<JsonReply>(loop_, [&](auto done) { after.PutJson("/users/dev.json", kRecord, done); });
  EXPECT_TRUE(write.Ok()) << write.error;
  const auto again = Await<LoginReply>(loop_, [&](auto done) { after.Login("Ann", "secret", done); });
  // A successful login alone would prove nothing, since an unknown name simply gets a new account.
  // Only the equal id shows that the old one was kept.
  EXPECT_EQ(again.user_id, account.user_id);
}

TEST_P(RecordsRestTest, LoginCreatesTheAccountOnceAndMeNamesItsOwner) {
  const auto first = Login("Ann Example", "correct horse");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.user_id.size(), 15u);
  EXPECT_EQ(first.name, "Ann Example");
  const auto second = Login("Ann Example", "correct horse");
  EXPECT_EQ(second.user_id, first.user_id);
  // Each login hands out a fresh token for the same account.
  EXPECT_NE(second.token, first.token);
  // The name exists by now, so a different password is a failed login and does not create a second
  // account.
  const auto wrong = Login("Ann Example", "wrong");
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(Login("", "pw").status, 400);
  EXPECT_EQ(Login(std::string(65, 'n'), "pw").status, 400);

  rest_.SetToken(second.token);
  const auto me = Await<LoginReply>(loop_, [&](auto done) { rest_.Me(done); });
  EXPECT_EQ(me.user_id, first.user_id);
  EXPECT_EQ(me.name, "Ann Example");
  // The account's token writes the record keyed by its user id, and nothing else.
  EXPECT_TRUE(Put(first.user_id, kRecord).Ok());
  // Nobody has claimed "someone", yet the write is still refused: an account does not gain a key
  // by being first to write it.
  EXPECT_EQ(Put("someone", kRecord).status, 403);
  rest_.SetToken(GuestToken("guest-dev"));
  // A guest's token is valid but has no account behind it, so the answer is 403; with no token at
  // all it is 401.
  EXPECT_EQ(Await<LoginReply>(loop_, [&](auto done) { rest_.Me(done); }).status, 403);
  rest_.SetToken("");
  EXPECT_EQ(Await<LoginReply>(loop_, [&](auto done) { rest_.Me(done); }).status, 401);
}

TEST_P(RecordsRestTest, AGuestCannotClaimAnAccountsKey) {
  const auto account = Login("Bob", "pw");
  ASSERT_TRUE(account.ok);
  // Account ids and guest devices share one set of keys, so this claim conflicts just like a
  // second claim of the same device.
  const auto claim = Await<LoginReply>(loop_, [&](auto done) { rest_.ClaimGuest(account.user_id, done); });
  EXPECT_EQ(claim.status, 409);
}

TEST_F(ServerBasicsTest, PictureIsAPngOfTheAskedSizeAndTheSameForTheSameId) {
  const auto picture = Await<HttpResult>(loop_, [&](auto done) { rest_.Picture("1234567890", 128, 128, done); });
  ASSERT_TRUE(picture.Ok()) << picture.error;
  EXPECT_EQ(picture.content_type, "image/png");
  // A PNG opens with an 8-byte signature, then the IHDR chunk: 4 bytes of length, 4 of type, 4 of
  // width, 4 of height. Width thus sits at offset 16, height at 20, and both end by byte 24.
  ASSERT_GT(picture.body.size(), 24u);
  EXPECT_EQ(picture.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&](std::size_t at) {
    uint32_t v = 0;
    // Big-endian: 00 00 00 80 becomes 128. Without the cast a signed char 0x80 would widen to
    // 0xFFFFFF80 and spoil the bits already gathered.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(picture.body[at + i]);
    return v;
  };
  EXPECT_EQ(be32(16), 128u);
  EXPECT_EQ(be32(20), 128u);
  const auto same = Await<HttpResult>(loop_, [&](auto done) { rest_.Picture("1234567890", 128, 128, done); });
  const auto other = Await<HttpResult>(loop_, [&](auto done) { rest_.Picture("999", 128, 128, done); });
  EXPECT_EQ(same.body, picture.body);
  EXPECT_NE(other.body, picture.body);
  EXPECT_EQ(Raw("GET", "/1234567890/picture?g&width=128&height=128", "").body, picture.body);
}

TEST_P(RecordsRestTest, HealthAndMetricsAndUnknownPaths) {
  EXPECT_EQ(Raw("GET", "/healthz", "").status, 200);
  rest_.SetToken(GuestToken("dev"));
  ASSERT_TRUE(Put("dev", kRecord).Ok());
  const auto metrics = Raw("GET", "/metrics", "");
  ASSERT_EQ(metrics.status, 200);
  // The newline closes the number: "pondra_records 1" alone would also match a count of 12.
  for (const char* line : {"pondra_records 1\n", "pondra_record_puts_total 1\n", "pondra_rooms 0\n",
                           "# TYPE pondra_connections_open gauge\n", "pondra_events_in_total 0\n"}) {
    EXPECT_NE(metrics.body.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(Raw("GET", "/nothing/here/at/all", "").status, 404);
  // The path is known and only the method is not, so this is 405 where an unknown path gives 404.
  EXPECT_EQ(Raw("DELETE", "/users/dev.json", "").status, 405);
  EXPECT_EQ(Raw("GET", "/rooms", "").status, 404);  // WebSocket only
}

TEST_F(ServerBasicsTest, RemoteVersionIsTheDefaultSetting) {
  // Await falls back to an empty optional on a timeout, so the assertion below fails for a missing
  // version and for a missing answer alike.
  const auto version = Await<std::optional<double>>(loop_, [&](auto done) { rest_.RemoteVersion(done); });
  ASSERT_TRUE(version);
  EXPECT_DOUBLE_EQ(*version, 1.6);
  EXPECT_EQ(Raw("GET", "/config.json", "").body, R"({"Version":1.6})");
}

class ConfiguredVersionTest : public ServerBasicsTest {
 protected:
  ConfiguredVersionTest() : ServerBasicsTest([](server::ServerSettings& s) { s.config_version = 1.7; }) {}
};

TEST_F(ConfiguredVersionTest, RemoteVersionFollowsTheSetting) {
  const auto version = Await<std::optional<double>>(loop_, [&](auto done) { rest_.RemoteVersion(done); });
  ASSERT_TRUE(version);
  EXPECT_DOUBLE_EQ(*version, 1.7);
}

TEST(EmbeddedServerTest, APortAlreadyTakenIsReportedSoTheGameCanUseThatServer) {
  ServerHarness first;
  // The second server gets a directory of its own, leaving the port as the thing the two compete
  // for.
  auto settings = TestSettings(FreshTempDir("second"));
  settings.port = first.server().Port();
  server::EmbeddedServer second(settings);
  EXPECT_EQ(second.Start(), server::StartResult::AddressInUse);
  EXPECT_FALSE(second.Running());
}

}  // namespace
}  // namespace pondra::testing
