#pragma once
// pondra-server as a real child process of a test, on a free loopback port (PONDRA_SERVER_BINARY,
// its own arguments after the ones every test gives); it is stopped when it goes, also after a
// failed check. The one spawner of the tests that run the server program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net_loop.h"

extern char** environ;

namespace pondra::testing {

// One pondra-server process; its output goes to a file the test can read. `launcher` comes
// before the program (a shell that lowers a limit, then execs it).
class NodeProcess {
 public:
  NodeProcess(const std::filesystem::path& dir, std::vector<std::string> extra_args, std::vector<std::string> launcher = {})
      : dir_(dir) {
    std::filesystem::create_directories(dir_);
    std::filesystem::remove(PortFile());
    std::vector<std::string> args = launcher;
    for (std::string a :
         {std::string(PONDRA_SERVER_BINARY), std::string("--listen"), std::string("127.0.0.1:0"), std::string("--port-file"),
          PortFile(), std::string("--password-hash"), std::string("minimal"), std::string("--log-level"), std::string("warn")})
      args.push_back(a);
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
  // The same for a test with no network loop to keep polling meanwhile.
  bool WaitListening() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!std::filesystem::exists(PortFile()) && !Exited() && std::chrono::steady_clock::now() < deadline) {
      pollfd none{};
      ::poll(&none, 0, 5);
    }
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
  pid_t pid() const { return pid_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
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
