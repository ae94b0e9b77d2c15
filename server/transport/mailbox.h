#pragma once
// Sessions of one I/O thread that have reports waiting. Whoever hands a session its first
// report since the last flush enlists it here; only the first enlistment since the thread last
// looked posts a handler, so a burst of reports to many sessions of another thread costs that
// thread one wake-up, not one per session; an enlistment by the thread's own handlers posts
// nothing and is delivered at the end of the turn.
// The thread works in turns (RunTurns): it runs every handler that is ready, then writes, once
// for each session, whatever its handlers queued, so reports that several reads of one turn
// produced for a connection leave in one send.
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
  // On the mailbox's thread: `session` writes at the end of this turn.
  void WriteAtTurnEnd(std::shared_ptr<WebSocketSession> session) { due_writes_.push_back(std::move(session)); }
  boost::asio::io_context& io() { return io_; }
  // The thread's loop until the io_context stops. A turn that found work is followed by a pause
  // of up to `turn_pause_us` (0: none) before the next one looks, so that what arrives meanwhile
  // is read, handled and written together: fewer wake-ups and sends per report, at the cost
  // of that much latency at most. `busy_pause_us` is such a pause only while the thread is busy
  // (many handlers a millisecond), so that a quiet thread answers at once.
  void RunTurns(int turn_pause_us, int busy_pause_us);

 private:
  void Deliver();
  void EndTurn();
  boost::asio::io_context& io_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<WebSocketSession>> ready_;
  std::vector<std::shared_ptr<WebSocketSession>> delivering_;  // the thread's own, keeps its capacity
  bool posted_ = false;
  std::vector<std::shared_ptr<WebSocketSession>> due_writes_;  // the thread's own
  std::vector<std::shared_ptr<WebSocketSession>> writing_;     // the thread's own, keeps its capacity
};

}  // namespace pondra::server
