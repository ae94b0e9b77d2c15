#pragma once
// One client WebSocket (binary frames) on a NetLoop. Handlers fire inside NetLoop polls and
// never after the connection object is destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net_loop.h"

namespace pondra::net {

class WebSocketConnection {
 public:
  struct Handlers {
    std::function<void()> on_open;
    std::function<void(std::span<const uint8_t>)> on_message;
    std::function<void(const std::string& reason)> on_closed;  // also for a failed open
  };

  WebSocketConnection(NetLoop& loop, Handlers handlers);
  ~WebSocketConnection();  // drops the connection without handlers firing
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;

  void Open(const std::string& url);  // ws://host:port/path
  void Send(std::vector<uint8_t> frame);
  void SendText(std::string text);  // the protocol never uses text frames; for tests of that
  void Close();                     // polite close; on_closed fires when it is done
  bool IsOpen() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace pondra::net
