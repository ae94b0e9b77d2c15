#pragma once
// A real pondra-server on an ephemeral loopback port with a fresh database, for tests that
// talk to it over sockets. Time-to-lives and periods are the test's own short settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "embedded_server.h"

namespace pondra::testing {

inline std::filesystem::path FreshTempDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("pondra-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline server::ServerSettings TestSettings(const std::filesystem::path& dir) {
  server::ServerSettings s;
  s.listen_address = "127.0.0.1";
  s.port = 0;
  s.db_path = (dir / "server.db").string();
  s.threads = 2;
  s.password_hash_cost = server::PasswordHashCost::Minimal;
  s.rooms.ttl_tick_ms = 5;
  s.identity.creations_per_address = 0;  // tests make many players from one address; limit tests set it
  s.identity.logins_per_address = 0;     // the same
  s.identity.logins_per_name = 0;
  return s;
}

class ServerHarness {
 public:
  explicit ServerHarness(const std::function<void(server::ServerSettings&)>& tweak = {}) : dir_(FreshTempDir("server")) {
    auto settings = TestSettings(dir_);
    if (tweak) tweak(settings);
    server_ = std::make_unique<server::EmbeddedServer>(settings);
    std::string error;
    const auto result = server_->Start(&error);
    EXPECT_EQ(result, server::StartResult::Started) << error;
  }
  ~ServerHarness() {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  server::EmbeddedServer& server() { return *server_; }
  std::string RoomsUrl() const { return server_->RoomsUrl(); }
  std::string HttpBase() const { return server_->HttpBase(); }
  const std::filesystem::path& dir() const { return dir_; }
  // Stops and starts again on the same database (a new port).
  void Restart() {
    auto settings = server_->Settings();
    settings.port = 0;
    server_.reset();
    server_ = std::make_unique<server::EmbeddedServer>(settings);
    ASSERT_EQ(server_->Start(), server::StartResult::Started);
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<server::EmbeddedServer> server_;
};

}  // namespace pondra::testing
