#pragma once
// Sessions of one I/O thread that have reports waiting. Whoever hands a session its first
// report since the last flush enlists it here; only the first enlistment since the thread last
// looked posts a handler, so a burst of reports to many sessions of another thread costs that
// thread one wake-up, not one per session.
#include <boost/asio/io_context.hpp>
#include <memory>
#include <mutex>
#include <vector>

namespace pondra::server {

class WebSocketSession;

class Mailbox {
 public:
  explicit Mailbox(boost::asio::io_context& io) : io_(io) {}
  void Enlist(std::shared_ptr<WebSocketSession> session);
  boost::asio::io_context& io() { return io_; }

 private:
  void Deliver();
  boost::asio::io_context& io_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<WebSocketSession>> ready_;
  std::vector<std::shared_ptr<WebSocketSession>> delivering_;  // the thread's own, keeps its capacity
  bool posted_ = false;
};

}  // namespace pondra::server
