#include "transport/mailbox.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdint>
#include <thread>

#include "transport/websocket_session.h"

namespace pondra::server {

namespace {
constexpr std::chrono::milliseconds kLongestTurn{4};
// A thread is busy while it runs at least kBusyHandlers handlers per kBusyWindow.
constexpr std::chrono::microseconds kBusyWindow{1000};
constexpr int64_t kBusyHandlers = 8;
// The mailbox whose turn this thread is running handlers of, if any.
thread_local Mailbox* running_turn = nullptr;
}  // namespace

// An enlistment from the thread's own handlers waits for the end of the turn, which delivers
// it without a handler of its own (a handler posted from a handler queues behind the reactor,
// and would cost one more look at the sockets per incoming event).
void Mailbox::Enlist(std::shared_ptr<WebSocketSession> session) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(session));
    if (running_turn != this) {
      post = !posted_;
      posted_ = true;
    }
  }
  if (post) boost::asio::post(io_, [this] { Deliver(); });
}

void Mailbox::Deliver() {
  {
    std::lock_guard lock(mutex_);
    delivering_.swap(ready_);
    posted_ = false;
  }
  for (auto& session : delivering_) session->Flush(*this);
  delivering_.clear();
}

// Writes may queue further writes (a session whose write completed at once and that has more);
// those wait for the next turn.
void Mailbox::EndTurn() {
  Deliver();
  writing_.swap(due_writes_);
  for (auto& session : writing_) session->WriteQueued();
  writing_.clear();
}

void Mailbox::RunTurns(int turn_pause_us, int busy_pause_us) {
  using Clock = std::chrono::steady_clock;
  const auto fixed_pause = std::chrono::microseconds(turn_pause_us);
  const auto busy_pause = std::chrono::microseconds(busy_pause_us);
  auto window_start = Clock::now();
  int64_t window_handlers = 0;
  bool busy = false;
  while (!io_.stopped()) {
    running_turn = this;
    if (io_.run_one() == 0) {  // blocks until there is something to do
      running_turn = nullptr;
      break;
    }
    // Under load there is always another read ready: a turn ends after a while all the same,
    // or nothing would ever be written.
    const auto turn_start = Clock::now();
    const auto turn_end = turn_start + kLongestTurn;
    int64_t handlers = 1;
    while (io_.poll_one() > 0) {
      ++handlers;
      if (Clock::now() >= turn_end) break;
    }
    running_turn = nullptr;
    EndTurn();
    // How busy the thread is, over the last window: the handlers that came in it, whether they
    // were run in few turns or many; a long wait for work counts as a quiet window.
    window_handlers += handlers;
    const auto now = Clock::now();
    if (now - window_start >= kBusyWindow) {
      const auto window_us = std::chrono::duration_cast<std::chrono::microseconds>(now - window_start).count();
      busy = window_handlers * kBusyWindow.count() >= kBusyHandlers * window_us;
      window_start = now;
      window_handlers = 0;
    }
    const auto pause = busy ? std::max(fixed_pause, busy_pause) : fixed_pause;
    if (pause.count() > 0 && now < turn_start + pause) std::this_thread::sleep_until(turn_start + pause);
  }
  due_writes_.clear();
}

}  // namespace pondra::server
