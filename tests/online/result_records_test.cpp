// The results of online matches reach the players' records, also when the server has closed the
// phones' kept-alive connections during the match.
#include <gtest/gtest.h>

#include "accounts/score_manager.h"
#include "online_table.h"
#include "platform/net/net_loop.h"
#include "platform/net/rest_client.h"
#include "raw_http.h"
#include "server_harness.h"
#include "server_side.h"

namespace pondra::test {
namespace {

double Metric(std::uint16_t port, const std::string& name) {
  const std::string answer = pondra::testing::RawHttpExchange(
      port, "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", std::chrono::seconds(10));
  const auto at = answer.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(answer.substr(at + name.size() + 2));
}

TEST(ResultRecords, EveryPhoneOfAFourPlayerMatchWritesItsResultAfterTheServerClosedItsIdleConnections) {
  pondra::testing::ServerHarness server([](server::ServerSettings& s) {
    s.connections.idle_timeout_ms = 2500;
    s.connections.messages_per_second = 1e9;  // the table runs far faster than real time
  });
  OnlineTable t(4, server.RoomsUrl());
  ASSERT_TRUE(t.WaitReal([&] { return t.AllOnMenuAndConnected(); }));
  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(t.StartRandom(n, 4));
  ASSERT_TRUE(t.WaitAllRunning());
  // The player panels read the other players' records and pictures over kept connections.
  ASSERT_TRUE(t.WaitReal([] { return net::RestClient::RequestsUnderWay() == 0; }));
  // The match goes on longer than the server keeps a silent connection: it closes every HTTP
  // one, and only the four room connections (which answer its pings) stay. No frame runs
  // meanwhile, so the game time stands still.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Metric(server.server().Port(), "pondra_connections_open") > 4 + 1) {  // + the asker
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the server kept its idle connections";
    for (int n = 1; n <= 4; ++n) t.Rooms(n)->Loop()->PollFor(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(t.PlayToResult());
  for (int n = 1; n <= 4; ++n)
    ASSERT_TRUE(t.table().RunUntil([&] { return !t.On(n, [] { return ScoreManager::instace()->WritesPending(); }); }, 30));
  ServerSide side(server.HttpBase());
  for (int n = 1; n <= 4; ++n) {
    const auto record = side.Record(t.world(n).DeviceId());
    ASSERT_TRUE(record.is_object()) << "phone " << n;
    EXPECT_EQ(record.value("TotalWinningHands", 0) + record.value("TotalLoseHands", 0), 1)
        << "phone " << n << ": " << record.dump();
    EXPECT_EQ(t.CountLogged(n, "end of stream"), 0) << "phone " << n;
  }
}

}  // namespace
}  // namespace pondra::test
