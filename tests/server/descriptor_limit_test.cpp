// pondra-server at its descriptor limit: a real server process started with few descriptors,
// flooded with idle connections, still answers /healthz and does not spin.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hand_websocket.h"
#include "raw_http.h"
#include "server_process.h"
#include "temp_folder.h"

namespace pondra::testing {
namespace {

int Connect(uint16_t port) { return ConnectLoopback(port); }

// The answer to GET `path`, or "" when none came within `timeout`.
std::string HttpGet(uint16_t port, const std::string& path, std::chrono::milliseconds timeout) {
  return RawHttpExchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", timeout);
}

double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    rest >> field;
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// pondra-server as a child process whose descriptor limit is `descriptors`, listening.
class LimitedServer : public NodeProcess {
 public:
  LimitedServer(const std::filesystem::path& dir, int descriptors, int reserve, const std::vector<std::string>& extra = {})
      : NodeProcess(dir, Arguments(dir, reserve, extra),
                    {"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptors) + " && exec \"$0\" \"$@\""}) {
    WaitListening();
  }

 private:
  static std::vector<std::string> Arguments(const std::filesystem::path& dir, int reserve,
                                            const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--db",
                                     (dir / "s.db").string(),
                                     "--threads",
                                     "2",
                                     "--max-connections-per-address",
                                     "0",
                                     "--descriptor-reserve",
                                     std::to_string(reserve)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

// With a reserve larger than what the server holds besides connections, the cap keeps the
// descriptors from running out; with one too small, the first accept that finds none lowers it.
TEST(DescriptorLimitTest, IdleConnectionsBeyondTheDescriptorsAreShedAndHealthzStillAnswers) {
#ifdef PONDRA_SANITIZED
  // With every descriptor taken, the sanitizer's own runtime cannot open what its checks need
  // and reports the server's next log line as undefined behaviour: the plain build tests this.
  GTEST_SKIP() << "the descriptor limit is tested in the plain build";
#endif
  for (const int reserve : {32, 4}) {
    SCOPED_TRACE("reserve " + std::to_string(reserve));
    const test::TempFolder dir;
    LimitedServer server(dir.Path(), 128, reserve);
    ASSERT_GT(server.port(), 0);
    ASSERT_NE(HttpGet(server.port(), "/healthz", std::chrono::seconds(5)).find("ok"), std::string::npos);
    // Twice as many idle connections as the server has descriptors.
    std::vector<int> idle;
    for (int i = 0; i < 256; ++i) {
      const int fd = Connect(server.port());
      if (fd >= 0) idle.push_back(fd);
    }
    ASSERT_GT(idle.size(), 128u);
    // /healthz answers promptly, again and again, and serving it is all the server spends CPU
    // on (an accept loop spinning on its own would take a whole core), with accepts that fail
    // retried a few times a second, not at once.
    const double cpu_before = CpuSeconds(server.pid());
    const auto start = std::chrono::steady_clock::now();
    int answered = 0;
    int asked = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
      ++asked;
      answered += HttpGet(server.port(), "/healthz", std::chrono::seconds(2)).find("\r\n\r\nok") != std::string::npos;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds(server.pid()) - cpu_before;
    EXPECT_EQ(answered, asked);
    EXPECT_LT(cpu, 0.9 * wall) << cpu << " s of CPU in " << wall << " s";
    const std::string metrics = HttpGet(server.port(), "/metrics", std::chrono::seconds(2));
    const auto value = [&](const std::string& name) {
      const auto at = metrics.find("\n" + name + " ");
      return at == std::string::npos ? -1.0 : std::stod(metrics.substr(at + name.size() + 2));
    };
    EXPECT_GT(value("pondra_connections_shed_total"), 0);
    EXPECT_GE(value("pondra_accept_errors_total"), 0);
    EXPECT_LE(value("pondra_accept_errors_total"), 1 + 2 * 20 * wall);
    for (const int fd : idle) ::close(fd);
  }
}

// Greeted room sessions up to the connection cap would leave no connection for anything else:
// they may take the cap less the connections kept for HTTP, and an upgrade beyond is refused.
TEST(DescriptorLimitTest, RoomSessionsLeaveTheConnectionsKeptForHttpToHealthChecksAndRecords) {
#ifdef PONDRA_SANITIZED
  GTEST_SKIP() << "the descriptor limit is tested in the plain build";
#endif
  const test::TempFolder dir;
  // 192 descriptors less 64 kept: 128 connections, of which room sessions may take 112.
  LimitedServer server(dir.Path(), 192, 64, {"--http-reserved-connections", "16"});
  ASSERT_GT(server.port(), 0);
  std::vector<std::unique_ptr<HandWebSocket>> sessions;
  int refused = 0;
  for (int i = 0; i < 140; ++i) {
    auto ws = std::make_unique<HandWebSocket>(server.port());
    if (ws->status() == 101) {
      ASSERT_TRUE(ws->Send(HandWebSocket::Hello()));
      ASSERT_TRUE(ws->WaitForMessage(std::chrono::seconds(5))) << "session " << i << " was not greeted";
      sessions.push_back(std::move(ws));
    } else {
      ASSERT_EQ(ws->status(), 503) << "connection " << i << ": " << ws->head();
      EXPECT_NE(ws->head().find("Retry-After: "), std::string::npos);
      ++refused;
    }
  }
  EXPECT_EQ(sessions.size(), 112u);
  EXPECT_EQ(refused, 28);
  // Health checks and record reads find their place, again and again.
  for (int i = 0; i < 20; ++i) {
    EXPECT_NE(HttpGet(server.port(), "/healthz", std::chrono::seconds(5)).find("\r\n\r\nok"), std::string::npos) << i;
    EXPECT_NE(HttpGet(server.port(), "/users/nobody.json", std::chrono::seconds(5)).find("\r\n\r\nnull"), std::string::npos) << i;
  }
  const std::string metrics = HttpGet(server.port(), "/metrics", std::chrono::seconds(5));
  EXPECT_NE(metrics.find("\npondra_room_sessions_refused_total 28\n"), std::string::npos);
  // A session that ends gives its place to the next.
  sessions.pop_back();
  bool upgraded = false;
  for (int attempt = 0; attempt < 100 && !upgraded; ++attempt) {
    HandWebSocket again(server.port());
    upgraded = again.status() == 101;
    if (!upgraded) {
      ASSERT_EQ(again.status(), 503);
    }
  }
  EXPECT_TRUE(upgraded);
}

}  // namespace
}  // namespace pondra::testing
