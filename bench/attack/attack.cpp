// pondra-attack: runs one abuse of the room service at a time against a pondra-server child
// process with its default limits, and prints the server's resident memory and CPU during and
// after it, with /healthz and room ping latency measured by a well-behaved client meanwhile.
// See docs/performance.md, "Limits under attack".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "wire/cbor_head.h"
#include "wire/websocket_framing.h"

extern char** environ;

namespace pondra::attack {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the server ----

class Server {
 public:
  Server(const std::string& binary, const std::filesystem::path& dir, int descriptors) {
    std::filesystem::create_directories(dir);
    const auto port_file = dir / "port";
    std::filesystem::remove(port_file);
    std::filesystem::remove(dir / "attack.db");
    std::string command = "exec \"$0\" \"$@\"";
    if (descriptors > 0) command = "ulimit -n " + std::to_string(descriptors) + " && " + command;
    std::vector<std::string> args = {"/bin/sh",
                                     "-c",
                                     command,
                                     binary,
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--db",
                                     (dir / "attack.db").string(),
                                     "--port-file",
                                     port_file.string(),
                                     "--log-level",
                                     "warn",
                                     "--threads",
                                     "2",
                                     "--password-hash",
                                     "minimal"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && !std::filesystem::exists(port_file) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a tool waiting on its child
    }
    std::ifstream(port_file) >> port_;
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  uint16_t port() const { return port_; }

  double CpuSeconds() const { return loadgen::CpuSeconds(pid_); }
  double ResidentMiB() const { return static_cast<double>(loadgen::ResidentKiB(pid_)) / 1024.0; }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// ---- sockets and frames ----

int Connect(uint16_t port, const char* from = nullptr, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

bool SendAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Bytes Masked(uint8_t opcode, const Bytes& payload) {
  static constexpr uint8_t kMask[4] = {0x11, 0x22, 0x33, 0x44};
  Bytes out;
  wire::AppendMaskedFrame(out, opcode, payload, kMask);
  return out;
}

Bytes Message(const std::vector<std::pair<std::string, std::function<void(Bytes&)>>>& fields) {
  Bytes out;
  wire::PutHead(out, wire::cbor_major::kMap, fields.size());
  for (const auto& [key, put] : fields) {
    wire::PutText(out, key);
    put(out);
  }
  return out;
}
auto Text(std::string value) {
  return [value](Bytes& out) { wire::PutText(out, value); };
}
auto Int(int64_t value) {
  return [value](Bytes& out) { wire::PutInt(out, value); };
}
auto Bool(bool value) {
  return [value](Bytes& out) { wire::PutBool(out, value); };
}

// A room client speaking just enough of the protocol: handshake, hello, requests, and waiting
// for a report by its op (inside batches too).
class RoomSocket {
 public:
  RoomSocket(uint16_t port, const std::string& user, int receive_buffer = 0, const char* from = nullptr)
      : fd_(Connect(port, from, receive_buffer)) {
    if (fd_ < 0) return;
    const std::string request =
        "GET /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    SendAll(fd_, Bytes(request.begin(), request.end()));
    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos && WaitReadable(fd_, 5000)) {
      char c = 0;
      if (::recv(fd_, &c, 1, 0) != 1) break;
      answer.push_back(c);
    }
    ok_ = answer.rfind("HTTP/1.1 101", 0) == 0;
    if (ok_ && !user.empty()) {
      Send(Message({{"op", Text("hello")}, {"protocol", Int(1)}, {"game", Text("0.5")}, {"user", Text(user)}}));
      ok_ = WaitFor("connected", 5000);
    }
  }
  ~RoomSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  int fd() const { return fd_; }
  bool Send(const Bytes& message) { return SendAll(fd_, Masked(wire::opcode::kBinary, message)); }

  // Reads until a report with `op` came; false on a close, an error or the timeout.
  bool WaitFor(const std::string& op, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Bytes needle = {static_cast<uint8_t>(0x60 | op.size())};
    needle.insert(needle.end(), op.begin(), op.end());
    while (true) {
      using Kind = wire::FrameEvent::Kind;
      const wire::FrameEvent frame = reader_.Next(std::span<uint8_t>(in_.data(), in_len_));
      if (frame.kind == Kind::Fail || frame.kind == Kind::Close) return false;
      if (frame.kind != Kind::NeedMore) {
        const bool found = frame.kind == Kind::Message && std::search(frame.payload.begin(), frame.payload.end(), needle.begin(),
                                                                      needle.end()) != frame.payload.end();
        if (frame.kind == Kind::Ping)
          SendAll(fd_, Masked(wire::opcode::kPong, Bytes(frame.payload.begin(), frame.payload.end())));
        std::memmove(in_.data(), in_.data() + frame.consumed, in_len_ - frame.consumed);
        in_len_ -= frame.consumed;
        if (found) return true;
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || !WaitReadable(fd_, static_cast<int>(left))) return false;
      if (in_.size() - in_len_ < 65536) in_.resize(std::max(in_.size() * 2, in_len_ + 65536));
      const ssize_t n = ::recv(fd_, in_.data() + in_len_, in_.size() - in_len_, 0);
      if (n <= 0) return false;
      in_len_ += static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  wire::FrameReader reader_{wire::FrameReader::From::Server, std::size_t{1} << 26};
  Bytes in_;
  std::size_t in_len_ = 0;
};

// ---- the well-behaved client ----

double HealthzMs(uint16_t port) {
  const auto start = Clock::now();
  const int fd = Connect(port);
  if (fd < 0) return -1;
  const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  SendAll(fd, Bytes(request.begin(), request.end()));
  std::string answer;
  char buffer[512];
  while (WaitReadable(fd, 5000)) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (answer.find("\r\n\r\nok") == std::string::npos) return -1;
  return Seconds(Clock::now() - start) * 1000;
}

struct Latencies {
  std::vector<double> healthz, ping;
  int healthz_failed = 0, ping_failed = 0;
};

// Every 100 ms: a /healthz on a new connection and a room ping on a standing one.
class Probe {
 public:
  explicit Probe(const Server& server) : server_(server), thread_([this] { Run(); }) {}
  ~Probe() { Stop(); }
  Latencies Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return latencies_;
  }

 private:
  void Run() {
    RoomSocket ping(server_.port(), "probe");
    int id = 1;
    while (!stop_) {
      const double h = HealthzMs(server_.port());
      h < 0 ? ++latencies_.healthz_failed : (latencies_.healthz.push_back(h), 0);
      const auto start = Clock::now();
      const bool pong =
          ping.ok() && ping.Send(Message({{"op", Text("ping")}, {"id", Int(id++)}, {"t", Int(1)}})) && ping.WaitFor("pong", 5000);
      pong ? latencies_.ping.push_back(Seconds(Clock::now() - start) * 1000) : (++latencies_.ping_failed, void());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  const Server& server_;
  std::atomic<bool> stop_{false};
  Latencies latencies_;
  std::thread thread_;
};

std::string Describe(std::vector<double> v, int failed) {
  char text[128];
  if (v.empty()) {
    std::snprintf(text, sizeof text, "none answered (%d failed)", failed);
    return text;
  }
  std::sort(v.begin(), v.end());
  std::snprintf(text, sizeof text, "p50 %.1f ms, max %.1f ms%s", v[v.size() / 2], v.back(),
                failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
  return text;
}

// ---- the attacks ----

struct Attack {
  const char* name;
  const char* what;
  int descriptors;  // the server's descriptor limit, 0 = as inherited
  std::function<void(uint16_t port, const std::atomic<bool>& stop)> run;
};

// Pings as fast as the socket takes them, never reading a byte.
void PingFlood(uint16_t port, const std::atomic<bool>& stop) {
  RoomSocket ws(port, "pinger");
  const Bytes burst = [] {
    Bytes out;
    const Bytes ping = Masked(wire::opcode::kPing, Bytes(125, 'p'));
    for (int i = 0; i < 512; ++i) out.insert(out.end(), ping.begin(), ping.end());
    return out;
  }();
  while (!stop && ws.ok()) {
    pollfd p{ws.fd(), POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    if (::send(ws.fd(), burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) break;
  }
}

// Empty continuation frames of a message that never ends, as fast as they go; reads what comes.
void ControlFlood(uint16_t port, const std::atomic<bool>& stop) {
  RoomSocket ws(port, "fragments");
  if (!ws.ok()) return;
  Bytes start = Masked(wire::opcode::kBinary, {});
  start[0] &= 0x7F;  // FIN clear: a fragmented message begins, never to end
  SendAll(ws.fd(), start);
  Bytes burst;
  for (int i = 0; i < 4096; ++i) {
    Bytes frame = Masked(wire::opcode::kContinuation, {});
    frame[0] &= 0x7F;  // not the last fragment
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  char sink[65536];
  while (!stop) {
    if (!SendAll(ws.fd(), burst)) break;
    while (::recv(ws.fd(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
}

// One sender within the limits (400 events of 16 KiB a second) and `readers` members of its
// room that never read.
void SlowReaders(int readers, uint16_t port, const std::atomic<bool>& stop) {
  RoomSocket sender(port, "sender");
  sender.Send(Message({{"op", Text("create")}, {"name", Text("busy")}, {"max", Int(0)}}));
  if (!sender.WaitFor("joined", 5000)) return;
  std::vector<std::unique_ptr<RoomSocket>> members;
  for (int i = 0; i < readers; ++i) {
    members.push_back(std::make_unique<RoomSocket>(port, "slow" + std::to_string(i), 4096));
    members.back()->Send(Message({{"op", Text("join")}, {"name", Text("busy")}}));
    members.back()->WaitFor("joined", 5000);
  }
  const Bytes event = Message({{"op", Text("event")}, {"code", Int(1)}, {"data", [](Bytes& out) {
                                                                           wire::PutHead(out, wire::cbor_major::kMap, 1);
                                                                           wire::PutText(out, "p");
                                                                           wire::PutHead(out, wire::cbor_major::kBytes, 16000);
                                                                           out.insert(out.end(), 16000, 0xAB);
                                                                         }}});
  auto next = Clock::now();
  while (!stop) {
    if (!sender.Send(event)) break;
    next += std::chrono::microseconds(2500);
    std::this_thread::sleep_until(next);
  }
}

// Four connections making rooms that outlive them, each with a full cache of 16 KiB events.
void CacheHoard(uint16_t port, const std::atomic<bool>& stop) {
  std::vector<std::thread> hoarders;
  for (int h = 0; h < 4; ++h) {
    hoarders.emplace_back([&, h] {
      const Bytes event = Message(
          {{"op", Text("event")}, {"code", Int(1)}, {"cache", Bool(true)}, {"data", [](Bytes& out) {
                                                                              wire::PutHead(out, wire::cbor_major::kMap, 1);
                                                                              wire::PutText(out, "p");
                                                                              wire::PutHead(out, wire::cbor_major::kBytes, 16000);
                                                                              out.insert(out.end(), 16000, 0xCD);
                                                                            }}});
      for (int room = 0; !stop; ++room) {
        RoomSocket ws(port, "hoarder" + std::to_string(h) + "-" + std::to_string(room));
        if (!ws.ok()) break;
        // A day is asked for; a server that refuses it gets its own limit.
        for (const int ttl : {24 * 3600 * 1000, 5 * 60 * 1000}) {
          ws.Send(Message({{"op", Text("create")},
                           {"name", Text("hoard-" + std::to_string(h) + "-" + std::to_string(room))},
                           {"player_ttl", Int(-1)},
                           {"empty_ttl", Int(ttl)}}));
          if (ws.WaitFor("joined", 2000)) break;
        }
        for (int i = 0; i < 5000 && !stop; ++i) {
          if (!ws.Send(event)) break;
          if (i % 400 == 399) std::this_thread::sleep_for(std::chrono::seconds(1));  // within the rate limit
        }
      }
    });
  }
  for (auto& t : hoarders) t.join();
}

// 1,100 idle connections from five addresses, against a server with 1,024 descriptors.
void DescriptorFlood(uint16_t port, const std::atomic<bool>& stop) {
  std::vector<int> idle;
  const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
  for (int i = 0; i < 1100 && !stop; ++i) {
    const int fd = Connect(port, addresses[i % 5]);
    if (fd >= 0) idle.push_back(fd);
  }
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const int fd : idle) ::close(fd);
}

int Main(int argc, char** argv) {
  CLI::App app{"pondra-attack: one abuse of the room service at a time, with the server's memory, CPU and latency"};
  std::string server_binary = PONDRA_SERVER_BINARY;
  std::string work_dir = "/tmp/pondra-attack";
  std::vector<std::string> names;
  double seconds = 10;
  app.add_option("--server-binary", server_binary, "pondra-server to start")->capture_default_str();
  app.add_option("--work-dir", work_dir, "database and port file of the server")->capture_default_str();
  app.add_option("--seconds", seconds, "length of each attack")->capture_default_str();
  app.add_option("attacks", names, "ping-flood, control-flood, slow-readers-4/16/32, cache-hoard, descriptors (all by default)");
  CLI11_PARSE(app, argc, argv);
  ::signal(SIGPIPE, SIG_IGN);

  const std::vector<Attack> attacks = {
      {"ping-flood", "pings from a client that never reads", 0, PingFlood},
      {"control-flood", "empty continuation frames as fast as they go", 0, ControlFlood},
      {"slow-readers-4", "one sender, 4 members that never read", 0, [](uint16_t p, auto& s) { SlowReaders(4, p, s); }},
      {"slow-readers-16", "one sender, 16 members that never read", 0, [](uint16_t p, auto& s) { SlowReaders(16, p, s); }},
      {"slow-readers-32", "one sender, 32 members that never read", 0, [](uint16_t p, auto& s) { SlowReaders(32, p, s); }},
      {"cache-hoard", "4 connections filling the caches of rooms that outlive them", 0, CacheHoard},
      {"descriptors", "1,100 idle connections from 5 addresses, 1,024 descriptors", 1024, DescriptorFlood},
  };
  for (const Attack& attack : attacks) {
    if (!names.empty() && std::find(names.begin(), names.end(), attack.name) == names.end()) continue;
    Server server(server_binary, work_dir, attack.descriptors);
    if (server.port() == 0) {
      std::fprintf(stderr, "%s: the server did not start\n", attack.name);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double rss_idle = server.ResidentMiB();
    const double cpu_start = server.CpuSeconds();
    std::atomic<bool> stop{false};
    Probe probe(server);
    std::thread attacker([&] { attack.run(server.port(), stop); });
    double rss_peak = rss_idle;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      rss_peak = std::max(rss_peak, server.ResidentMiB());
    }
    const double cpu = (server.CpuSeconds() - cpu_start) / Seconds(Clock::now() - start);
    stop = true;
    const Latencies latencies = probe.Stop();
    attacker.join();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::printf(
        "%-16s %s\n  server RSS %.0f MiB idle, %.0f MiB peak, %.0f MiB 2 s after; CPU %.2f cores\n"
        "  /healthz %s; room ping %s\n",
        attack.name, attack.what, rss_idle, rss_peak, server.ResidentMiB(), cpu,
        Describe(latencies.healthz, latencies.healthz_failed).c_str(), Describe(latencies.ping, latencies.ping_failed).c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace pondra::attack

int main(int argc, char** argv) { return pondra::attack::Main(argc, argv); }
