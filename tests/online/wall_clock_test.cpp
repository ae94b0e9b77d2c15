// A headless game against a room service keeps its frames on the wall clock while it waits for
// the network: a wait of N game seconds then gives a slow server N real seconds to answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/wall_clock_fixture.h"
#include "platform/net/net_loop.h"
#include "platform/net/rest_client.h"
#include "server_harness.h"

namespace pondra {
namespace {

// A loopback port whose connections the kernel accepts and nobody ever answers.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool Listening() const { return port_ != 0; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(RequestsUnderWay, EachRequestCountsUntilItIsAnsweredOrItsClientIsGone) {
  testing::ServerHarness server;
  SilentListener silent;
  ASSERT_TRUE(silent.Listening());
  net::NetLoop loop;
  net::RestClient answering(loop, server.server().HttpBase());
  auto unanswered = std::make_unique<net::RestClient>(loop, silent.Base());
  int answers = 0;
  answering.GetJson("/config.json", [&](net::JsonReply) { ++answers; });
  answering.GetJson("/healthz", [&](net::JsonReply) { ++answers; });
  unanswered->GetJson("/config.json", [&](net::JsonReply) { ++answers; });
  EXPECT_EQ(net::RestClient::RequestsUnderWay(), 3);
  ASSERT_TRUE(loop.PollUntil([&] { return answers == 2; }, std::chrono::seconds(10)));
  EXPECT_EQ(net::RestClient::RequestsUnderWay(), 1);
  unanswered.reset();  // its answer can never come now
  EXPECT_EQ(net::RestClient::RequestsUnderWay(), 0);
  loop.PollFor(std::chrono::milliseconds(0));
  EXPECT_EQ(answers, 2);
}

TEST(WallClockFixture, GameTimeFollowsTheWallClockWhileAnHttpAnswerIsAwaited) {
  SilentListener silent;
  ASSERT_TRUE(silent.Listening());
  net::NetLoop loop;
  net::RestClient client(loop, silent.Base());
  client.GetJson("/config.json", [](net::JsonReply) {});
  WallClockFixture game({}, true);
  const auto start = std::chrono::steady_clock::now();
  game.RunSeconds(0.5);
  // The first frame sets the anchor; every later one waits for the wall clock to catch up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  EXPECT_NEAR(game.world().Time(), 0.5, 1e-9);
}

}  // namespace
}  // namespace pondra
