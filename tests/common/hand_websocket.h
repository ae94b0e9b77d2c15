#pragma once
// A room WebSocket opened by hand over a loopback socket: the handshake written as text, frames
// written and read with the project's own framing, for tests that must send a frame byte by
// byte or hold many sessions open.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "raw_http.h"
#include "wire/websocket_framing.h"

namespace pondra::testing {

class HandWebSocket {
 public:
  using Bytes = std::vector<uint8_t>;
  struct CloseFrame {
    uint16_t code = 0;
    std::string reason;
  };

  // Connects and asks for the upgrade; `status()` is the answer's (101, or a refusal; 0 when the
  // connection was closed unanswered).
  explicit HandWebSocket(std::uint16_t port) : fd_(ConnectLoopback(port)) {
    const std::string request =
        "GET /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (fd_ < 0) return;
    ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL);
    while (head_.find("\r\n\r\n") == std::string::npos) {
      const auto byte = Receive(std::chrono::seconds(5));
      if (byte.empty()) break;
      head_.append(byte.begin(), byte.end());
    }
    // What came after the head already belongs to the frames.
    if (const std::size_t end = head_.find("\r\n\r\n"); end != std::string::npos) {
      in_.assign(head_.begin() + static_cast<std::ptrdiff_t>(end + 4), head_.end());
      head_.resize(end + 4);
    }
    if (head_.rfind("HTTP/1.1 ", 0) == 0) status_ = std::stoi(head_.substr(9, 3));
  }
  ~HandWebSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  HandWebSocket(const HandWebSocket&) = delete;
  HandWebSocket& operator=(const HandWebSocket&) = delete;

  int status() const { return status_; }
  const std::string& head() const { return head_; }

  // A final frame, masked as a client's must be (with a zero mask: the payload as it is).
  static Bytes Frame(uint8_t opcode, const Bytes& payload) {
    Bytes out;
    const uint8_t mask[4] = {0, 0, 0, 0};
    wire::AppendMaskedFrame(out, opcode, payload, mask);
    return out;
  }
  // A frame that is not the last of its message: the first (binary) or a continuation.
  static Bytes Fragment(bool first, const Bytes& payload) {
    Bytes out = Frame(first ? wire::opcode::kBinary : wire::opcode::kContinuation, payload);
    out[0] &= 0x7F;  // FIN off
    return out;
  }
  static Bytes Hello() {
    return Frame(wire::opcode::kBinary, nlohmann::json::to_cbor({{"op", "hello"}, {"protocol", 2}, {"game", "0.5"}}));
  }

  bool Send(const Bytes& bytes) {
    return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Reads frames for up to `timeout`: true once a binary message came.
  bool WaitForMessage(std::chrono::milliseconds timeout) { return Await(timeout, false).has_value(); }
  // Reads frames for up to `timeout`: the server's close frame, if one came.
  std::optional<CloseFrame> WaitForClose(std::chrono::milliseconds timeout) { return Await(timeout, true); }

 private:
  Bytes Receive(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
    uint8_t buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    return Bytes(buffer, buffer + n);
  }

  // The first binary message (as an empty close) or, with `close`, the first close frame.
  std::optional<CloseFrame> Await(std::chrono::milliseconds timeout, bool close) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      while (true) {
        const wire::FrameEvent frame = reader_.Next(std::span<uint8_t>(in_.data(), in_.size()));
        if (frame.kind == wire::FrameEvent::Kind::NeedMore || frame.kind == wire::FrameEvent::Kind::Fail) break;
        std::optional<CloseFrame> found;
        if (frame.kind == wire::FrameEvent::Kind::Close && close) {
          found = CloseFrame{frame.close_code, std::string(frame.close_reason)};
        } else if (frame.kind == wire::FrameEvent::Kind::Message && !close) {
          found = CloseFrame{};
        }
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(frame.consumed));
        if (found) return found;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      const Bytes more = Receive(left);
      if (more.empty()) return std::nullopt;
      in_.insert(in_.end(), more.begin(), more.end());
    }
  }

  int fd_ = -1;
  int status_ = 0;
  std::string head_;
  Bytes in_;
  wire::FrameReader reader_{wire::FrameReader::From::Server, 1 << 20};
};

}  // namespace pondra::testing
