#pragma once
// Real processes for the tests of several nodes: a throw-away redis-server and pondra-server
// nodes that share it, each on a free loopback port. Both are stopped when they go, also after
// a failed check; ctest's cleanup test stops redis-servers a crashed test left behind (in
// PONDRA_REDIS_DIR-*).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net_loop.h"

extern char** environ;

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

// One pondra-server process; its output goes to a file the test can read.
class NodeProcess {
 public:
  NodeProcess(const std::filesystem::path& dir, std::vector<std::string> extra_args) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    std::filesystem::remove(PortFile());
    std::vector<std::string> args = {PONDRA_SERVER_BINARY, "--listen", "127.0.0.1:0", "--port-file", PortFile(),
                                     "--password-hash", "minimal", "--log-level", "warn"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const std::string log = (dir_ / "output").string();
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
  }
  ~NodeProcess() {
    if (pid_ > 0) Stop(SIGKILL);
  }
  NodeProcess(const NodeProcess&) = delete;
  NodeProcess& operator=(const NodeProcess&) = delete;

  // True once it listens (the port file appears, atomically); false if it exited first.
  bool WaitListening(net::NetLoop& loop) {
    loop.PollUntil([&] { return std::filesystem::exists(PortFile()) || Exited(); }, std::chrono::seconds(15));
    std::ifstream(PortFile()) >> port_;
    return port_ > 0;
  }
  // The exit status of a node that stops by itself (within 15 s), or -1.
  int WaitExit(net::NetLoop& loop) {
    loop.PollUntil([&] { return Exited(); }, std::chrono::seconds(15));
    return exit_status_;
  }
  int Stop(int signal) {  // returns the wait status
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  std::string Output() const {
    std::ifstream in(dir_ / "output");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int port() const { return port_; }
  std::string RoomsUrl() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/rooms"; }

 private:
  std::string PortFile() const { return (dir_ / "port").string(); }
  bool Exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return true;
  }
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_status_ = -1;
};

}  // namespace pondra::testing
