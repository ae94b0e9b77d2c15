#pragma once
// A bare WebSocket peer of the room service that can send anything, including frames no
// RoomClient would ever produce. It decodes what the server answers (batches unpacked).
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net_loop.h"
#include "websocket_connection.h"

namespace pondra::testing {

class RawPeer {
 public:
  RawPeer(net::NetLoop& loop, const std::string& url) : loop_(loop) {
    net::WebSocketConnection::Handlers handlers;
    handlers.on_open = [this] { open_ = true; };
    handlers.on_message = [this](std::span<const uint8_t> frame) {
      auto message = nlohmann::json::from_cbor(frame.begin(), frame.end(), true, false);
      if (message.value("op", "") == "batch") {
        for (auto& inner : message["msgs"]) received_.push_back(inner);
      } else {
        received_.push_back(std::move(message));
      }
    };
    handlers.on_closed = [this](const std::string& reason) {
      closed_ = true;
      close_reason_ = reason;
    };
    connection_ = std::make_unique<net::WebSocketConnection>(loop, std::move(handlers));
    connection_->Open(url);
    loop_.PollUntil([this] { return open_ || closed_; }, std::chrono::seconds(5));
  }

  void Send(const nlohmann::json& message) { connection_->Send(nlohmann::json::to_cbor(message)); }
  void SendBytes(std::vector<uint8_t> bytes) { connection_->Send(std::move(bytes)); }
  void SendText(const std::string& text) { connection_->SendText(text); }

  // Waits for the next answer with this op; nullptr if none comes within 5 s.
  const nlohmann::json* WaitFor(const std::string& op, std::size_t nth = 1) {
    const nlohmann::json* found = nullptr;
    loop_.PollUntil(
        [&] {
          std::size_t seen = 0;
          for (const auto& m : received_) {
            if (m.value("op", "") == op && ++seen == nth) {
              found = &m;
              return true;
            }
          }
          return false;
        },
        std::chrono::seconds(5));
    return found;
  }
  bool WaitClosed() {
    return loop_.PollUntil([this] { return closed_; }, std::chrono::seconds(5));
  }
  bool Hello(const std::string& user) {
    Send({{"op", "hello"}, {"protocol", 1}, {"game", "0.5"}, {"user", user}});
    return WaitFor("connected") != nullptr;
  }
  std::size_t Count(const std::string& op) const {
    std::size_t n = 0;
    for (const auto& m : received_) n += m.value("op", "") == op;
    return n;
  }

  bool open() const { return open_ && !closed_; }
  bool closed() const { return closed_; }
  const std::string& close_reason() const { return close_reason_; }

 private:
  net::NetLoop& loop_;
  std::unique_ptr<net::WebSocketConnection> connection_;
  std::vector<nlohmann::json> received_;
  bool open_ = false;
  bool closed_ = false;
  std::string close_reason_;
};

}  // namespace pondra::testing
