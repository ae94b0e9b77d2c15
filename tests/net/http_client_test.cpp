// The HTTP client's kept-alive connections against a real server that closes idle ones: a
// request never fails because the connection it was given had gone meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net_loop.h"
#include "raw_http.h"
#include "rest_client.h"
#include "server_harness.h"

namespace pondra::net {
namespace {

using pondra::testing::ServerHarness;

double Metric(std::uint16_t port, const std::string& name) {
  const std::string answer = pondra::testing::RawHttpExchange(
      port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", std::chrono::seconds(10));
  const auto at = answer.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(answer.substr(at + name.size() + 2));
}

class HttpClientReuseTest : public ::testing::Test {
 protected:
  explicit HttpClientReuseTest(int serverIdleMs)
      : server_([serverIdleMs](server::ServerSettings& s) { s.connections.idle_timeout_ms = serverIdleMs; }) {}

  std::uint16_t Port() { return server_.server().Port(); }
  // `count` requests at once, so each has a connection of its own, all kept afterwards.
  void OpenConnections(RestClient& client, int count) {
    int answered = 0;
    for (int i = 0; i < count; ++i)
      client.Get("/healthz", [&](HttpResult r) {
        EXPECT_TRUE(r.Ok()) << r.error;
        ++answered;
      });
    ASSERT_TRUE(loop_.PollUntil([&] { return answered == count; }, std::chrono::seconds(10)));
  }
  // Waits (bounded) until the server holds no connection but the one asking.
  bool ServerClosedAllButTheAsker() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Metric(Port(), "pondra_connections_open") <= 1) return true;
      loop_.PollFor(std::chrono::milliseconds(50));
    }
    return false;
  }
  JsonReply PutRecord(RestClient& client, const std::string& device) {
    LoginReply claim;
    bool claimed = false;
    client.ClaimGuest(device, [&](LoginReply r) { claim = r, claimed = true; });
    EXPECT_TRUE(loop_.PollUntil([&] { return claimed; }, std::chrono::seconds(10)));
    EXPECT_TRUE(claim.ok) << claim.error;
    return Put(client, device, claim.token);
  }
  JsonReply Put(RestClient& client, const std::string& device, const std::string& token) {
    client.SetToken(token);
    JsonReply reply;
    bool done = false;
    client.PutJson(RestClient::RecordPath(device), {{"UserName", "dev"}, {"LoginType", "Guest"}, {"TotalWinningHands", 1}},
                   [&](JsonReply r) { reply = r, done = true; });
    EXPECT_TRUE(loop_.PollUntil([&] { return done; }, std::chrono::seconds(20)));
    return reply;
  }

  ServerHarness server_;
  NetLoop loop_;
};

class ServerClosesIdleConnectionsSoonTest : public HttpClientReuseTest {
 protected:
  ServerClosesIdleConnectionsSoonTest() : HttpClientReuseTest(300) {}
};

TEST_F(ServerClosesIdleConnectionsSoonTest, ARequestWhoseKeptConnectionsAllWentIsSentOnANewOne) {
  // The client would keep its connections for a minute; the server closes them after 0.3 s.
  RestClient client(loop_, server_.HttpBase(), HttpClientSettings{60 * 1000});
  OpenConnections(client, 4);
  ASSERT_TRUE(ServerClosedAllButTheAsker());
  // Four kept connections, all gone: the write and the reads after it still go through.
  const JsonReply put = PutRecord(client, "dev-reuse");
  EXPECT_TRUE(put.Ok()) << put.status << " " << put.error;
  OpenConnections(client, 3);
  ASSERT_TRUE(ServerClosedAllButTheAsker());
  for (const char* method : {"GET", "POST"}) {
    HttpResult answer;
    bool done = false;
    if (std::string(method) == "GET") {
      client.Get("/config.json", [&](HttpResult r) { answer = r, done = true; });
    } else {
      client.Login("ann", "secret-1", [&](LoginReply r) {
        answer.status = r.status, answer.error = r.ok ? "" : r.error;
        done = true;
      });
    }
    ASSERT_TRUE(loop_.PollUntil([&] { return done; }, std::chrono::seconds(20)));
    EXPECT_EQ(answer.status, 200) << method << ": " << answer.error;
    ASSERT_TRUE(ServerClosedAllButTheAsker());
  }
}

class ServerKeepsIdleConnectionsLongTest : public HttpClientReuseTest {
 protected:
  ServerKeepsIdleConnectionsLongTest() : HttpClientReuseTest(60 * 1000) {}
};

TEST_F(ServerKeepsIdleConnectionsLongTest, AConnectionIdleLongerThanTheKeepTimeIsNotReused) {
  // The client's keep time runs on a clock of the test's own.
  auto now = std::chrono::steady_clock::now();
  RestClient client(loop_, server_.HttpBase(), HttpClientSettings{200, [&now] { return now; }});
  OpenConnections(client, 1);
  const double opened = Metric(Port(), "pondra_connections_total");
  OpenConnections(client, 1);
  EXPECT_EQ(Metric(Port(), "pondra_connections_total"), opened + 1)
      << "a fresh kept connection is reused (one more for /metrics)";
  // Past the client's keep time (the server would still serve it), the next request opens its own.
  now += std::chrono::milliseconds(300);
  OpenConnections(client, 1);
  EXPECT_EQ(Metric(Port(), "pondra_connections_total"), opened + 3);
}

}  // namespace
}  // namespace pondra::net
