#pragma once
// Calls on a real pondra-server from outside the game, as another program would: accounts,
// records, pictures, raw answers. Each call waits (5 s at most) for its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/net/net_loop.h"
#include "platform/net/rest_client.h"

namespace pondra::test {

class ServerSide {
 public:
  explicit ServerSide(const std::string& base) : rest_(loop_, base) {}
  template <class Reply, class Start>
  Reply Await(Start start) {
    Reply out;
    bool done = false;
    start([&](Reply r) {
      out = std::move(r);
      done = true;
    });
    EXPECT_TRUE(loop_.PollUntil([&] { return done; }, std::chrono::seconds(5)));
    return out;
  }
  net::LoginReply Login(const std::string& name, const std::string& password) {
    return Await<net::LoginReply>([&](auto done) { rest_.Login(name, password, done); });
  }
  net::JsonReply Get(const std::string& path) {
    return Await<net::JsonReply>([&](auto done) { rest_.GetJson(path, done); });
  }
  // A record put by its owner.
  net::JsonReply Put(const std::string& key, const std::string& token, const nlohmann::json& body) {
    rest_.SetToken(token);
    auto reply = Await<net::JsonReply>([&](auto done) { rest_.PutJson(net::RestClient::RecordPath(key), body, done); });
    rest_.SetToken("");
    return reply;
  }
  nlohmann::json Record(const std::string& key) { return Get(net::RestClient::RecordPath(key)).value; }

 private:
  net::NetLoop loop_;
  net::RestClient rest_;
};

}  // namespace pondra::test
