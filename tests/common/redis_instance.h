#pragma once
// A throw-away redis-server of a test's own, on a free loopback port (PONDRA_REDIS_SCRIPT, in a
// folder beside PONDRA_REDIS_DIR); stopped when it goes, also after a failed check. ctest's
// cleanup test stops redis-servers a crashed test left behind (in PONDRA_REDIS_DIR-*).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace pondra::testing {

class RedisInstance {
 public:
  RedisInstance() {
    static std::atomic<int> counter{0};
    dir_ = std::string(PONDRA_REDIS_DIR) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    EXPECT_EQ(Run("start"), 0) << "the test redis-server did not start";
    std::ifstream(std::filesystem::path(dir_) / "port") >> port_;
  }
  ~RedisInstance() { Run("stop"); }
  RedisInstance(const RedisInstance&) = delete;
  RedisInstance& operator=(const RedisInstance&) = delete;

  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  void Kill() { EXPECT_EQ(Run("kill"), 0); }        // SIGKILL, as a crash would; empty when back
  void Restart() { EXPECT_EQ(Run("restart"), 0); }  // on the same port

 private:
  int Run(const char* command) const {
    // Our own script and folder: no outside input reaches the shell.
    return std::system((std::string("bash ") + PONDRA_REDIS_SCRIPT + " " + command + " " + dir_).c_str());
  }
  std::string dir_;
  int port_ = 0;
};

}  // namespace pondra::testing
