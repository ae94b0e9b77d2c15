#pragma once
// A bare HTTP/1.1 server on an ephemeral loopback port for answers no pondra-server gives: the
// paths a test names are answered with its status and body (a 404, a body that is not JSON, a
// huge one, bytes that are not a PNG); every other request is passed on to a real server, so a
// game pointed here still logs in and plays (a WebSocket upgrade is relayed both ways for as long
// as it lasts). Each connection is served on a thread of its own and closed after its answer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pondra::test {

class RawHttpPeer {
 public:
  struct Answer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
  };

  // `upstreamPort`: the real server's port on 127.0.0.1 (0: none; unnamed paths answer 502).
  explicit RawHttpPeer(std::uint16_t upstreamPort = 0) : upstreamPort_(upstreamPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawHttpPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& worker : workers_) worker.join();
    if (listener_ >= 0) ::close(listener_);
  }
  RawHttpPeer(const RawHttpPeer&) = delete;
  RawHttpPeer& operator=(const RawHttpPeer&) = delete;

  bool Listening() const { return port_ != 0; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Requests whose path (the target before any '?') is `path` get `answer`.
  void Set(const std::string& path, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[path] = std::move(answer);
  }
  // "METHOD target" of every request seen, in order.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      workers_.emplace_back([this, connection] {
        Handle(connection);
        ::close(connection);
      });
    }
  }

  // Reads until `done` holds of what arrived, the peer closes, or 5 s pass without a byte.
  static bool ReadUntil(int fd, std::string& in, const auto& done) {
    char buffer[65536];
    while (!done(in)) {
      pollfd readable{fd, POLLIN, 0};
      if (::poll(&readable, 1, 5000) <= 0) return false;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return done(in);
      in.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  static void SendAll(int fd, const std::string& out) {
    std::size_t sent = 0;
    while (sent < out.size()) {
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void Handle(int connection) {
    std::string request;
    auto headersEnd = [](const std::string& in) { return in.find("\r\n\r\n") != std::string::npos; };
    if (!ReadUntil(connection, request, headersEnd)) return;
    const std::size_t bodyAt = request.find("\r\n\r\n") + 4;
    std::size_t bodyLength = 0;
    for (const char* name : {"Content-Length:", "content-length:"})
      if (auto at = request.find(name); at != std::string::npos && at < bodyAt) bodyLength = std::stoul(request.substr(at + 15));
    ReadUntil(connection, request, [&](const std::string& in) { return in.size() >= bodyAt + bodyLength; });
    const std::string line = request.substr(0, request.find("\r\n"));
    const std::size_t space = line.find(' ');
    const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
    const std::string path = target.substr(0, target.find('?'));
    Answer answer;
    bool named = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(line.substr(0, space) + " " + target);
      if (auto it = answers_.find(path); it != answers_.end()) answer = it->second, named = true;
    }
    if (named || upstreamPort_ == 0) {
      if (!named) answer = {502, "text/plain", "no upstream"};
      SendAll(connection, "HTTP/1.1 " + std::to_string(answer.status) + " Raw\r\nContent-Type: " + answer.contentType +
                              "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                              answer.body);
      return;
    }
    Forward(connection, request, bodyAt);
  }

  // Passes the request on with "Connection: close" and relays the whole answer back.
  void Forward(int connection, const std::string& request, std::size_t bodyAt) {
    std::string head = request.substr(0, bodyAt - 2);
    const bool upgrade =
        head.find("Upgrade: websocket") != std::string::npos || head.find("upgrade: websocket") != std::string::npos;
    std::string rewritten;
    for (std::size_t at = 0; at < head.size();) {
      const std::size_t end = head.find("\r\n", at);
      const std::string header = head.substr(at, end - at);
      if (header.rfind("Connection:", 0) != 0 && header.rfind("connection:", 0) != 0) rewritten += header + "\r\n";
      at = end + 2;
    }
    rewritten += "Connection: close\r\n\r\n" + request.substr(bodyAt);
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(upstreamPort_);
    if (upstream >= 0 && ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (upgrade) {
        SendAll(upstream, request);
        Relay(connection, upstream);
      } else {
        SendAll(upstream, rewritten);
        std::string reply;
        ReadUntil(upstream, reply, [](const std::string&) { return false; });
        SendAll(connection, reply);
      }
    }
    if (upstream >= 0) ::close(upstream);
  }

  // Bytes both ways until either side closes or the peer stops.
  void Relay(int a, int b) {
    char buffer[65536];
    while (!stop_) {
      pollfd both[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(both, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(both[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = ::recv(both[i].fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        SendAll(both[1 - i].fd, std::string(buffer, static_cast<std::size_t>(got)));
      }
    }
  }

  std::uint16_t upstreamPort_ = 0;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> workers_;  // only the accepting thread adds to it
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> requests_;
};

}  // namespace pondra::test
