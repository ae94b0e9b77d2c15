#pragma once
// The fixture of the tests of several nodes: one redis-server, pondra-server nodes sharing it
// and a database of the PostgreSQL cluster (so one token holds on every node), and phones on
// them, all real processes on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cluster/directory_keys.h"
#include "cluster/redis_connection.h"
#include "raw_peer.h"
#include "redis_instance.h"
#include "room_player.h"
#include "server_harness.h"
#include "server_process.h"
#include "test_stores.h"

namespace pondra::testing {

using net::RoomOptions;
namespace room_error = net::room_error;
namespace keys = server::directory_keys;

inline constexpr int kDirectoryUnavailable = 32741;

inline RoomOptions Private(int max) { return RoomOptions{max, false, true, 60000, 60000}; }
inline RoomOptions Random(int max) { return RoomOptions{max, true, true, 1000, 0}; }

class ClusterTest : public ::testing::Test {
 protected:
  ClusterTest() : dir_(FreshTempDir("cluster")), database_(PostgresCluster::Shared().FreshDatabase()) {}
  ~ClusterTest() override {
    players_.clear();
    // A node still running stops cleanly on SIGTERM, with nothing for a sanitizer to report.
    for (auto& node : nodes_) {
      const int status = node->Stop(SIGTERM);
      if (status != -1) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      }
      EXPECT_EQ(node->Output().find("Sanitizer"), std::string::npos) << node->Output();
    }
    nodes_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The nodes share the identity database, so a player's token holds on every node.
  std::vector<std::string> NodeArgs(const std::string& id, const std::string& redis) const {
    return {"--db", database_, "--redis", redis, "--node-id", id, "--directory-ttl-ms", "1000", "--stats-interval-ms", "100"};
  }
  NodeProcess& Node(const std::string& id, const std::vector<std::string>& extra = {}) {
    auto args = NodeArgs(id, redis_.address());
    args.insert(args.end(), extra.begin(), extra.end());
    nodes_.push_back(std::make_unique<NodeProcess>(dir_ / id, args));
    EXPECT_TRUE(nodes_.back()->WaitListening(loop_)) << nodes_.back()->Output();
    return *nodes_.back();
  }
  // A phone on `node`; an empty user connects without a token.
  RoomPlayer& Phone(const NodeProcess& node, const std::string& user = "") {
    players_.push_back(std::make_unique<RoomPlayer>(loop_, user));
    EXPECT_TRUE(players_.back()->Connect(node.RoomsUrl())) << user;
    return *players_.back();
  }
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return loop_.PollUntil(done, timeout);
  }
  long long Redis(const std::vector<std::string>& command) {
    server::RedisConnection redis(*server::RedisAddress::Parse(redis_.address()), std::chrono::seconds(2));
    const auto reply = redis.Command(command);
    return reply ? reply->integer : -1;
  }
  // The phone saw nothing of the node it was sent on to: one greeting, no loss of connection.
  // New phones on `node` join the rooms named, all at once; the refusals as "code: error text".
  std::vector<std::string> JoinAllAtOnce(const NodeProcess& node, const std::vector<std::string>& codes) {
    std::vector<RoomPlayer*> phones;
    for (const auto& code : codes) {
      phones.push_back(&Phone(node));
      EXPECT_TRUE(phones.back()->client().JoinRoom(code)) << code;
    }
    auto answered = [](const RoomPlayer* p) { return p->Count("joined") + p->Count("error:join") > 0; };
    EXPECT_TRUE(WaitUntil([&] { return std::all_of(phones.begin(), phones.end(), answered); }));
    std::vector<std::string> refused;
    for (std::size_t i = 0; i < phones.size(); ++i) {
      if (phones[i]->Count("joined") == 0) {
        refused.push_back(codes[i] + ": " + std::to_string(phones[i]->LastErrorCode("join")) + " " +
                          phones[i]->Last("error:join").text);
      }
    }
    return refused;
  }
  static void ExpectNoRedirectSeen(const RoomPlayer& phone) {
    EXPECT_EQ(phone.Count("connected"), 1u);
    EXPECT_EQ(phone.Count("lobby"), 1u);
    EXPECT_EQ(phone.Count("disconnected") + phone.Count("connect_failed"), 0u);
  }

  std::filesystem::path dir_;
  std::string database_;
  RedisInstance redis_;
  net::NetLoop loop_;
  std::vector<std::unique_ptr<NodeProcess>> nodes_;
  std::vector<std::unique_ptr<RoomPlayer>> players_;
};

}  // namespace pondra::testing
