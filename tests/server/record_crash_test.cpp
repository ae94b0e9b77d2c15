// The pondra-server executable killed with SIGKILL in the middle of a stream of record writes
// loses none that it acknowledged, on either store; and it stops cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "rest_await.h"
#include "rest_client.h"
#include "server_harness.h"
#include "server_process.h"
#include "test_stores.h"

namespace pondra::testing {
namespace {

using nlohmann::json;

// pondra-server on the records of `db`, listening.
class ServerProcess : public NodeProcess {
 public:
  ServerProcess(net::NetLoop& loop, const std::filesystem::path& dir, const std::string& db) : NodeProcess(dir, {"--db", db}) {
    WaitListening(loop);
  }
  int Signal(int signal) { return Stop(signal); }  // returns the wait status
};

// The wins serve as a sequence number: the value read back tells which write of a device was the
// last to be stored.
json Record(const std::string& key, int wins) {
  return {{"UserName", key}, {"AccessToken", key}, {"LoginType", "Guest"}, {"TotalWinningHands", wins}, {"TotalLoseHands", 0}};
}

class RecordCrashTest : public ::testing::TestWithParam<StoreKind> {};
INSTANTIATE_TEST_SUITE_P(Stores, RecordCrashTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreName);

TEST_P(RecordCrashTest, AcknowledgedWritesSurviveSigkill) {
  const auto dir = FreshTempDir("crash");
  const std::string db =
      GetParam() == StoreKind::Sqlite ? (dir / "records.db").string() : PostgresCluster::Shared().FreshDatabase();
  net::NetLoop loop;
  constexpr int kWriters = 8;
  constexpr int kAckedBeforeKill = 400;
  std::vector<int> acked(kWriters, 0);
  {
    ServerProcess server(loop, dir, db);
    ASSERT_GT(server.port(), 0);
    std::vector<std::unique_ptr<net::RestClient>> writers;
    int total_acked = 0;
    std::function<void(int)> write_next = [&](int w) {
      const std::string key = "device-" + std::to_string(w);
      const int next = acked[w] + 1;
      writers[w]->PutJson(net::RestClient::RecordPath(key), Record(key, next), [&, w, next](net::JsonReply reply) {
        if (!reply.Ok()) return;  // the server is gone
        acked[w] = next;
        ++total_acked;
        write_next(w);
      });
    };
    for (int w = 0; w < kWriters; ++w) {
      writers.push_back(std::make_unique<net::RestClient>(loop, server.Base()));
      const auto claim =
          Await<net::LoginReply>(loop, [&](auto done) { writers[w]->ClaimGuest("device-" + std::to_string(w), done); });
      ASSERT_TRUE(claim.ok) << claim.error;
      writers[w]->SetToken(claim.token);
    }
    for (int w = 0; w < kWriters; ++w) write_next(w);
    ASSERT_TRUE(loop.PollUntil([&] { return total_acked >= kAckedBeforeKill; }, std::chrono::seconds(20)));
    const int status = server.Signal(SIGKILL);  // with writes still in flight
    EXPECT_TRUE(WIFSIGNALED(status));
    loop.PollUntil([] { return false; }, std::chrono::milliseconds(100));  // let the failures drain
  }
  ServerProcess restarted(loop, dir, db);
  net::RestClient reader(loop, restarted.Base());
  for (int w = 0; w < kWriters; ++w) {
    const auto reply = Await<net::JsonReply>(
        loop, [&](auto done) { reader.GetJson(net::RestClient::RecordPath("device-" + std::to_string(w)), done); });
    ASSERT_TRUE(reply.value.is_object()) << w;
    EXPECT_GE(reply.value["TotalWinningHands"].get<int>(), acked[w]) << "writer " << w;
  }
  const int status = restarted.Signal(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// PostgreSQL itself killed -9 under the same load: writes in the gap are answered 503, the node
// reconnects once it is back, and every write acknowledged before, during or after is there.
TEST(PostgresCrashTest, AcknowledgedWritesSurviveADatabaseKilledHardAndTheNodeReconnects) {
  PostgresCluster cluster("kill");
  ServerHarness harness([&](server::ServerSettings& s) { s.db_path = cluster.url(); });
  server::EmbeddedServer& node = harness.server();
  ASSERT_TRUE(node.Running());
  net::NetLoop loop;
  constexpr int kWriters = 8;
  std::vector<int> acked(kWriters, 0);
  std::vector<std::unique_ptr<net::RestClient>> writers;
  int total_acked = 0;
  int refused = 0;
  bool writing = true;
  std::function<void(int, int)> write = [&](int w, int value) {
    const std::string key = "device-" + std::to_string(w);
    writers[w]->PutJson(net::RestClient::RecordPath(key), Record(key, value), [&, w, value](net::JsonReply reply) {
      if (reply.Ok()) {
        acked[w] = value;
        ++total_acked;
      } else {
        ++refused;
      }
      if (writing) write(w, value + 1);  // a refused value is never acknowledged: the next one is higher
    });
  };
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(std::make_unique<net::RestClient>(loop, node.HttpBase()));
    const auto claim =
        Await<net::LoginReply>(loop, [&](auto done) { writers[w]->ClaimGuest("device-" + std::to_string(w), done); });
    ASSERT_TRUE(claim.ok) << claim.error;
    writers[w]->SetToken(claim.token);
  }
  for (int w = 0; w < kWriters; ++w) write(w, 1);
  ASSERT_TRUE(loop.PollUntil([&] { return total_acked >= 300; }, std::chrono::seconds(20)));
  cluster.KillHard();
  ASSERT_TRUE(loop.PollUntil([&] { return refused >= 20; }, std::chrono::seconds(20)));
  cluster.Restart();
  const int before_restart = total_acked;
  EXPECT_TRUE(loop.PollUntil([&] { return total_acked >= before_restart + 300; }, std::chrono::seconds(30)))
      << "the node did not write again after PostgreSQL came back";
  writing = false;
  loop.PollUntil([] { return false; }, std::chrono::milliseconds(200));  // the last answers
  net::RestClient reader(loop, node.HttpBase());
  for (int w = 0; w < kWriters; ++w) {
    const auto reply = Await<net::JsonReply>(
        loop, [&](auto done) { reader.GetJson(net::RestClient::RecordPath("device-" + std::to_string(w)), done); });
    ASSERT_TRUE(reply.Ok() && reply.value.is_object()) << w << ": " << reply.error;
    EXPECT_GE(reply.value["TotalWinningHands"].get<int>(), acked[w]) << "writer " << w;
  }
}

}  // namespace
}  // namespace pondra::testing
