#pragma once
// A WebSocket client by hand over a loopback socket, for tests that must write frames no
// library would (masked as clients must, or broken on purpose) and read the server's frames as
// they come. It may speak from any address of 127.0.0.0/8, as another client host would.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pondra::testing {

struct WsFrame {
  uint8_t head = 0;  // FIN, RSV and opcode
  std::vector<uint8_t> payload;
  uint8_t opcode() const { return head & 0x0F; }
};

// A client that writes frames by hand (masked, as clients must) and reads the server's.
class RawSocket {
 public:
  using Bytes = std::vector<uint8_t>;
  using json = nlohmann::json;

  // `receive_buffer` > 0 fixes the socket's receive buffer (so the kernel does not grow it to
  // many megabytes for a reader that never reads). `source`: the local address to speak from
  // ("127.0.0.7"); empty: the kernel's choice.
  explicit RawSocket(uint16_t port, int receive_buffer = 0, const std::string& source = "") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (!source.empty()) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      EXPECT_EQ(::inet_pton(AF_INET, source.c_str(), &from.sin_addr), 1) << source;
      EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << source;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request =
        "GET /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    Write(Bytes(request.begin(), request.end()));
    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
      const auto byte = ReadBytes(1);
      if (byte.empty()) break;
      answer.push_back(static_cast<char>(byte[0]));
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
  }
  ~RawSocket() { ::close(fd_); }

  static Bytes Frame(uint8_t head, const Bytes& payload, bool masked = true) {
    Bytes out = {head};
    const std::size_t n = payload.size();
    const uint8_t mask_bit = masked ? 0x80 : 0x00;
    if (n < 126) {
      out.push_back(static_cast<uint8_t>(mask_bit | n));
    } else {
      out.insert(out.end(), {static_cast<uint8_t>(mask_bit | 126), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    }
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) out.insert(out.end(), mask, mask + 4);
    for (std::size_t i = 0; i < n; ++i) out.push_back(masked ? payload[i] ^ mask[i & 3] : payload[i]);
    return out;
  }
  static Bytes Cbor(const json& message) { return json::to_cbor(message); }

  void Write(const Bytes& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // As much of `bytes` as the connection takes without waiting, as a flood would.
  std::size_t WriteWhatGoes(std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // Exactly `n` bytes, or fewer when the connection ends or nothing comes for five seconds.
  Bytes ReadBytes(std::size_t n) {
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      uint8_t buffer[4096];
      const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), buffer, buffer + got);
    }
    return out;
  }

  std::optional<WsFrame> ReadFrame() {
    const Bytes head = ReadBytes(2);
    if (head.size() < 2) return std::nullopt;
    EXPECT_EQ(head[1] & 0x80, 0) << "server frames are not masked";
    std::size_t n = head[1] & 0x7F;
    if (n == 126) {
      const Bytes ext = ReadBytes(2);
      n = static_cast<std::size_t>(ext[0]) << 8 | ext[1];
    } else if (n == 127) {
      const Bytes ext = ReadBytes(8);
      n = 0;
      for (const uint8_t b : ext) n = n << 8 | b;
    }
    WsFrame frame{head[0], ReadBytes(n)};
    if (frame.payload.size() != n) return std::nullopt;
    return frame;
  }

  // The next reports (batches unpacked) until one with `op` came; the ops seen on the way.
  std::vector<std::string> ReportsUntil(const std::string& op) {
    std::vector<std::string> ops;
    while (true) {
      const auto frame = ReadFrame();
      if (!frame) return ops;
      if (frame->opcode() != 2) continue;
      const json report = json::from_cbor(frame->payload);
      const json list = report["op"] == "batch" ? report["msgs"] : json::array({report});
      for (const auto& r : list) ops.push_back(r["op"]);
      for (const auto& r : list) {
        if (r["op"] == op) return ops;
      }
    }
  }

  // The next report (batches unpacked), or nothing when none comes within five seconds or the
  // connection ends. Reads on from where ReportsUntil stopped; use one or the other.
  std::optional<json> NextReport() {
    while (pending_.empty()) {
      const auto frame = ReadFrame();
      if (!frame) return std::nullopt;
      if (frame->opcode() != 2) continue;
      json report = json::from_cbor(frame->payload);
      if (report["op"] == "batch") {
        for (auto& r : report["msgs"]) pending_.push_back(std::move(r));
      } else {
        pending_.push_back(std::move(report));
      }
    }
    json next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return next;
  }
  // Sends one request as a binary frame.
  void Send(const json& request) { Write(Frame(0x82, Cbor(request))); }

  // The next frame that is not a report: the server pushes player counts on its own schedule,
  // so one may come before the control frame a test waits for.
  std::optional<WsFrame> ReadFrameAfterReports() {
    std::optional<WsFrame> frame;
    do {
      frame = ReadFrame();
    } while (frame && frame->opcode() == 2);
    return frame;
  }

  bool ClosedByPeer() { return ReadBytes(1).empty(); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::vector<json> pending_;
};

}  // namespace pondra::testing
