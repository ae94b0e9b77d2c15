#pragma once
// A real server on loopback and a REST client of it, for the tests of its HTTP endpoints.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rest_await.h"
#include "rest_client.h"
#include "server_harness.h"

namespace pondra::testing {

class RestFixture : public ::testing::Test {
 protected:
  explicit RestFixture(const std::function<void(server::ServerSettings&)>& tweak = {})
      : harness_(tweak), rest_(loop_, harness_.HttpBase()) {}

  net::JsonReply Get(const std::string& path) {
    return Await<net::JsonReply>(loop_, [&](auto done) { rest_.GetJson(path, done); });
  }
  net::JsonReply Put(const std::string& key, const nlohmann::json& body) {
    return Await<net::JsonReply>(loop_, [&](auto done) { rest_.PutJson(net::RestClient::RecordPath(key), body, done); });
  }
  net::HttpResult Raw(const std::string& method, const std::string& path, const std::string& body,
                      net::HttpHeaders headers = {}) {
    return Await<net::HttpResult>(loop_,
                                  [&](auto done) { http_.Request(method, harness_.HttpBase() + path, body, headers, done); });
  }
  std::string GuestToken(const std::string& device) {
    const auto reply = Await<net::LoginReply>(loop_, [&](auto done) { rest_.ClaimGuest(device, done); });
    EXPECT_TRUE(reply.ok) << reply.error;
    return reply.token;
  }
  net::LoginReply Login(const std::string& name, const std::string& password) {
    return Await<net::LoginReply>(loop_, [&](auto done) { rest_.Login(name, password, done); });
  }
  // The value of one /metrics line ("pondra_records"); -1 when it is missing.
  double Metric(const std::string& name) {
    const std::string text = Raw("GET", "/metrics", "").body;
    const std::size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size() + 2));
  }

  // Order matters: the clients need the harness's address and the loop, so both are built first
  // and destroyed last.
  ServerHarness harness_;
  net::NetLoop loop_;
  net::RestClient rest_;
  net::HttpClient http_{loop_};
};

}  // namespace pondra::testing
